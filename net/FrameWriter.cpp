/*
 * Runs the writer thread behind FrameWriter. Senders append frames to a mutex-guarded deque and
 * wake the thread, which pops one frame at a time and writes it with the lock released. No send
 * waits in the kernel for long, so the stop flag is seen promptly. close() waits on m_drained for
 * the queue to empty before it stops and joins the thread.
 */
#include "net/FrameWriter.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace Mossgrid::Net {

namespace {

// The longest a write waits in the kernel before it looks at the stop again.
constexpr std::chrono::milliseconds stopCheckInterval{50};

// Writes all of `data`, never waiting in the kernel for longer than a slice,
// so that `stop` ends the write soon. Returns the socket's error, or
// operation_canceled once stop is set.
std::error_code writeAll(int fd, const std::vector<std::uint8_t>& data, const std::atomic<bool>& stop) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (stop) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; the error comes back as
        // errno instead.
        const ssize_t written =
            ::send(fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return {errno, std::system_category()};
        }
        // A poll timeout or an error event falls through to the next send, which reports any
        // socket error.
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, static_cast<int>(stopCheckInterval.count())) < 0 && errno != EINTR) {
            return {errno, std::system_category()};
        }
    }
    return {};
}

} // namespace

FrameWriter::~FrameWriter() {
    requestStop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void FrameWriter::start(int fd, LossHandler onLoss) {
    m_onLoss = std::move(onLoss);
    {
        std::lock_guard lock(m_mutex);
        // Set before the thread exists, so a sender that runs as soon as start returns can queue.
        // It is set back to ended if the thread cannot be created.
        m_ended = false;
    }
    try {
        m_thread = std::thread([this, fd] { writeLoop(fd); });
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        throw;
    }
}

FrameWriter::Queued FrameWriter::enqueue(std::vector<std::uint8_t> frame, bool bounded) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            return Queued::Ended;
        }
        // The bound is skipped for an empty queue, so one frame larger than queueLimit still goes
        // out. With 3 MiB queued, a 2 MiB frame would make 5 MiB and is refused.
        if (bounded && m_queuedBytes != 0 && m_queuedBytes + frame.size() > queueLimit) {
            return Queued::Full;
        }
        m_queuedBytes += frame.size();
        m_outgoing.push_back(std::move(frame));
    }
    m_wake.notify_one();
    return Queued::Yes;
}

void FrameWriter::requestStop() {
    {
        // Under the mutex: a writer that has just found no stop is then
        // already waiting when the notification comes.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void FrameWriter::close(std::vector<std::uint8_t> lastFrame, std::chrono::milliseconds flushTimeout) {
    if (!m_thread.joinable()) {
        return;
    }
    // Unbounded, so the last frame is queued even on a full queue. If the writer has already
    // ended, there is nothing to flush and close goes straight to the join.
    if (enqueue(std::move(lastFrame), false) == Queued::Yes) {
        std::unique_lock lock(m_mutex);
        m_drained.wait_for(lock, flushTimeout, [&] { return m_ended || m_queuedBytes == 0; });
    }
    requestStop();
    m_thread.join();
}

void FrameWriter::writeLoop(int fd) {
    std::error_code error;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_outgoing.empty() && !m_stopping) {
                if (beforeWait) {
                    beforeWait();
                }
                m_wake.wait(lock);
            }
            if (m_stopping) {
                break;
            }
            const std::vector<std::uint8_t> frame = std::move(m_outgoing.front());
            m_outgoing.pop_front();
            lock.unlock();
            // The lock is released during the write so senders keep queueing. The frame's bytes
            // stay counted until it is written, so the bound includes the frame in flight.
            error = writeAll(fd, frame, m_stopping);
            lock.lock();
            m_queuedBytes -= frame.size();
            if (m_outgoing.empty()) {
                m_drained.notify_all();
            }
            if (error) {
                break;
            }
        }
    }
    // Called without the mutex, so the handler can call requestStop, which takes it. A
    // cancellation caused by the stop is not reported as a loss.
    if (error && error != std::errc::operation_canceled && m_onLoss) {
        m_onLoss(error);
    }
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        // Frames still queued when the writer stops or fails are dropped, and the count is reset
        // so that m_drained waiters see an empty queue.
        m_outgoing.clear();
        m_queuedBytes = 0;
    }
    m_drained.notify_all();
}

} // namespace Mossgrid::Net
