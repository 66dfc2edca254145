// The parts of a client session that need no world: its write queue and the
// console form of client texts. Sessions here have no player, so they never
// call the world host.

#include "server/network/ClientSession.h"

#include "tests/support/SessionPair.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using asio::ip::tcp;
using Mossgrid::Server::ClientSession;
using Mossgrid::Server::SharedFrame;
using namespace std::chrono_literals;

namespace {

using Connection = Mossgrid::Test::SessionPair;
using Mossgrid::Test::connectSession;

SharedFrame frameOf(std::size_t payloadBytes, std::uint8_t fill) {
    return Mossgrid::Server::encodeSharedFrame(
        Mossgrid::Net::Message(std::uint16_t{999}, std::vector<std::uint8_t>(payloadBytes, fill)));
}

} // namespace

TEST(ClientSession, APeerThatStopsReadingIsDroppedAndOthersGoOn) {
    asio::io_context context;
    Connection stuck = connectSession(context);
    Connection reader = connectSession(context);

    // One shared megabyte queued over and over: the stuck peer reads
    // nothing, so the queue grows until the bound is passed.
    const SharedFrame big = frameOf(1 << 20, 0xAB);
    testing::internal::CaptureStderr();
    std::size_t queued = 0;
    while (!stuck.session->isClosed() && queued < 2 * ClientSession::MaxQueuedBytes) {
        stuck.session->sendFrame(big);
        queued += big->size();
        context.poll();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stuck.session->isClosed());
    EXPECT_GT(queued, ClientSession::MaxQueuedBytes);
    EXPECT_FALSE(stuck.session->isOpen());
    // One line, naming the peer's trouble.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("not reading"), std::string::npos) << err;
    // Closed sessions queue nothing more.
    stuck.session->sendFrame(big);
    EXPECT_EQ(stuck.session->isClosed(), true);

    // The other session writes its frames, in order, whole.
    const std::vector<SharedFrame> frames = {frameOf(10, 1), frameOf(0, 2), frameOf(70000, 3)};
    std::vector<std::uint8_t> expected;
    for (const SharedFrame& f : frames) {
        reader.session->sendFrame(f);
        expected.insert(expected.end(), f->begin(), f->end());
    }
    std::vector<std::uint8_t> received(expected.size());
    bool done = false;
    asio::async_read(reader.peer, asio::buffer(received), [&](const std::error_code& error, std::size_t) {
        EXPECT_FALSE(error);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        context.run_for(10ms);
        context.restart();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(reader.session->isClosed());
    EXPECT_EQ(reader.session->queuedBytes(), 0u);
}

TEST(ClientSession, TheLingerOnStopEndsAtItsDeadlineWhateverWaitsToBeRead) {
    asio::io_context context;
    Connection c = connectSession(context);
    c.session->endSending();
    // More than one read's worth waits on the session's side, all of it
    // delivered (nothing unacknowledged on the peer's side)...
    const std::vector<std::uint8_t> sent(100 << 10, 0x5A);
    asio::write(c.peer, asio::buffer(sent));
    for (int unacknowledged = 1; unacknowledged != 0;) {
        ASSERT_EQ(::ioctl(c.peer.native_handle(), SIOCOUTQ, &unacknowledged), 0);
        std::this_thread::sleep_for(1ms);
    }
    // ...and the deadline has passed: the socket closes without reading it
    // (a peer that always had more to send would hold it open otherwise),
    // so the peer is reset; after an orderly close it could go on sending.
    c.session->closeAfterPeer(std::chrono::steady_clock::now() - 1ms);
    EXPECT_FALSE(c.session->isOpen());
    pollfd entry{c.peer.native_handle(), 0, 0};
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
    EXPECT_NE(entry.revents & (POLLERR | POLLHUP), 0);
}

TEST(ClientSession, ConsoleTextEscapesControlsAndCutsLongTexts) {
    const std::string sixty(60, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name", "plain name"},
        {"", ""},
        {"line\nbreak\r", "line\\x0abreak\\x0d"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"esc\x1b[2J del\x7f", "esc\\x1b[2J del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
        {std::string(64, 'b'), std::string(64, 'b')},
        {std::string(65, 'b'), std::string(64, 'b') + "..."},
        // A cut never splits a character: the two-byte one at bytes 63-64 goes whole.
        {std::string(63, 'c') + "\xc3\xa9zz", std::string(63, 'c') + "..."},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(ClientSession::consoleText(text), shown) << text;
    }
}
