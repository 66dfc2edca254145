#include "client/app/Profiler.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

using Mossgrid::Client::Profiler;
using Mossgrid::Client::profilerPort;
using namespace std::chrono_literals;

namespace {

// Asks the listener for a capture of the last frames (an HTML page with the
// recorded blocks) and returns what comes back within a few seconds.
std::string fetchCapture(std::uint32_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string reply;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /20 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            char buffer[65536];
            pollfd p{fd, POLLIN, 0};
            while (std::chrono::steady_clock::now() < deadline && ::poll(&p, 1, 1000) >= 0) {
                if (p.revents == 0) {
                    continue;
                }
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                reply.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return reply;
}

} // namespace

TEST(Profiler, TheListenerServesTheRecordedBlocks) {
    const Profiler profiler;
    // Another program on this machine may hold the port; the library then
    // takes one just above it.
    const std::uint32_t port = Profiler::listenerPort();
    EXPECT_GE(port, profilerPort);
    EXPECT_LT(port, profilerPort + 20);

    std::thread worker([] {
        MOSSGRID_PROFILE_THREAD("profiler test worker");
        for (int i = 0; i < 20; ++i) {
            MOSSGRID_PROFILE_BLOCK("Drawing voxels");
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 20; ++i) {
        MOSSGRID_PROFILE_BLOCK("draw");
        std::this_thread::sleep_for(1ms);
    }
    worker.join();
    // A few flips of the library's thread take the blocks in.
    std::this_thread::sleep_for(200ms);

    const std::string page = fetchCapture(port);
    EXPECT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("\"draw\""), std::string::npos);
    EXPECT_NE(page.find("\"Drawing voxels\""), std::string::npos);
}
