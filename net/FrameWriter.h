#pragma once

// The sending side of a connection: any thread queues whole frames, and one
// writer thread writes them to the socket in order, so that no sender waits
// for the network. The queue is bounded in bytes. A write that fails ends
// the writer and is reported once; close() lets the queue go out for a
// bounded time and always ends the writer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Mossgrid::Net {

class FrameWriter {
public:
    // Bytes of frames queued and not yet written (the one being written
    // included) past which the peer counts as not reading.
    static constexpr std::size_t queueLimit = std::size_t{4} << 20;
    // How long close() lets the frames ahead of its last one go out.
    static constexpr std::chrono::milliseconds closeFlushTimeout{1000};

    enum class Queued {
        Yes,
        // The frame would take the queue past queueLimit; nothing was queued.
        Full,
        // The writer has ended, or never started; nothing was queued.
        Ended,
    };

    // Runs on the writer thread when a write fails, before the writer counts
    // as ended: a sender told Queued::Ended finds the loss already recorded.
    using LossHandler = std::function<void(std::error_code)>;

    FrameWriter() = default;
    // Stops the writer and joins it.
    ~FrameWriter();

    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Starts the writer thread on the connected socket `fd`, which must stay
    // open until the writer has been joined. Once per object.
    void start(int fd, LossHandler onLoss);

    // Queues one frame for the writer and returns at once. A frame always
    // goes into an empty queue, however large; an unbounded one goes in
    // whatever the queue holds.
    Queued enqueue(std::vector<std::uint8_t> frame, bool bounded = true);

    // Ends the writer soon (a frame being written is given up within about
    // 50 ms) without waiting for it. Any thread, the loss handler included.
    void requestStop();

    // Queues `lastFrame` beyond the bound, waits at most `flushTimeout` for
    // the queue to be written, then stops the writer and joins it. Does
    // nothing once the writer has been joined; not on the writer thread.
    void close(std::vector<std::uint8_t> lastFrame,
               std::chrono::milliseconds flushTimeout = closeFlushTimeout);

    // Runs on the writer thread, with the queue's mutex held, each time the
    // writer is about to wait for a frame or its stop; for tests that act
    // right there.
    std::function<void()> beforeWait;

private:
    void writeLoop(int fd);

    std::mutex m_mutex;
    std::condition_variable m_wake;    // the writer: a frame, or the stop
    std::condition_variable m_drained; // close(): all written, or the writer ended
    std::deque<std::vector<std::uint8_t>> m_outgoing;
    std::size_t m_queuedBytes = 0;
    bool m_ended = true; // until start()
    // Changed only under m_mutex, where the writer tests it before it waits;
    // atomic so that a write under way sees it without the lock.
    std::atomic<bool> m_stopping{false};
    LossHandler m_onLoss;
    std::thread m_thread;
};

} // namespace Mossgrid::Net
