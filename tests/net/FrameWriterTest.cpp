// The writer of a connection's frames on one end of a socket pair: the
// moments where its end and a stop meet.

#include "net/FrameWriter.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

using Mossgrid::Net::FrameWriter;

namespace {

// The two ends of a connected stream socket pair.
struct SocketPair {
    SocketPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            throw std::system_error(errno, std::system_category(), "socketpair");
        }
    }
    ~SocketPair() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end) {
        if (fds[end] >= 0) {
            ::close(fds[end]);
            fds[end] = -1;
        }
    }
    std::vector<std::uint8_t> read(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(fds[1], bytes.data() + done, count - done);
            if (n <= 0) {
                throw std::system_error(errno, std::system_category(), "read");
            }
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }
    int fds[2] = {-1, -1};
};

} // namespace

TEST(FrameWriter, AStopBetweenTheWritersLastLookAndItsWaitStillEndsIt) {
    SocketPair pair;
    FrameWriter writer;
    std::future<void> stopper;
    bool hooked = false;
    std::promise<void> hookDone;
    // The writer has found no frame and no stop, and holds its mutex until
    // it waits: the moment a close whose flush has just timed out may stop it.
    writer.beforeWait = [&] {
        if (std::exchange(hooked, true)) {
            return;
        }
        stopper = std::async(std::launch::async, [&] { writer.requestStop(); });
        // The stop waits for the writer's wait, so its wake-up cannot get lost.
        EXPECT_EQ(stopper.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        hookDone.set_value();
    };
    writer.start(pair.fds[0], nullptr);
    hookDone.get_future().wait();
    stopper.get();

    // The writer has ended or ends on that stop; close() joins it.
    writer.close({1}, std::chrono::milliseconds(0));
    EXPECT_EQ(writer.enqueue({2}), FrameWriter::Queued::Ended);
}

TEST(FrameWriter, ASenderToldTheWriterEndedFindsTheLossRecorded) {
    SocketPair pair;
    pair.closeEnd(1); // every write fails
    FrameWriter writer;
    std::mutex mutex;
    std::condition_variable changed;
    std::error_code loss;
    bool inHandler = false;
    bool release = false;
    writer.start(pair.fds[0], [&](std::error_code error) {
        std::unique_lock lock(mutex);
        loss = error;
        inHandler = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    ASSERT_EQ(writer.enqueue({1}), FrameWriter::Queued::Yes);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inHandler; });
    }
    // While the loss is being recorded the writer has not ended: nobody is
    // told so before the reason is there.
    EXPECT_EQ(writer.enqueue({2}), FrameWriter::Queued::Yes);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    writer.close({3});
    EXPECT_EQ(loss, std::errc::broken_pipe);
    EXPECT_EQ(writer.enqueue({4}), FrameWriter::Queued::Ended);
}
