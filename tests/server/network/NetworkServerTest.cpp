// The network server's clock and acceptor, without a world host: the tick
// period worked out from the configured rate, and the listening socket for
// the forms of bind address the configuration may hold.

#include "server/network/NetworkServer.h"

#include "server/config/ServerConfig.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

using Mossgrid::Server::NetworkServer;
using Mossgrid::Server::ServerConfig;

namespace {

// A network server listening on `bindAddress` at a port that was free; tries
// a few ports in case another program takes the one picked in between.
std::unique_ptr<NetworkServer> listenOn(asio::io_context& context, const std::string& bindAddress,
                                        unsigned short& port) {
    ServerConfig config;
    config.network.bindAddress = bindAddress;
    for (int attempt = 0;; ++attempt) {
        port = Mossgrid::Test::pickFreePort();
        config.network.port = port;
        try {
            return std::make_unique<NetworkServer>(context, config, nullptr);
        } catch (const std::runtime_error&) {
            if (attempt == 4) {
                throw;
            }
        }
    }
}

// Whether a TCP connection to 127.0.0.1:port is accepted by the system.
bool connectsOverIpv4(unsigned short port) {
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    std::error_code error;
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), error);
    return !error;
}

} // namespace

TEST(NetworkServer, TickPeriodFollowsTheRate) {
    struct Case {
        std::int32_t rate;
        std::int64_t periodMs;
    };
    const Case cases[] = {{0, 1000}, {1, 1000}, {-5, 1000}, {2, 500},  {3, 333},
                          {20, 50},  {60, 16},  {1000, 1},  {5000, 1}, {2147483647, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkServer::tickPeriodFor(c.rate), c.periodMs) << c.rate;
    }
}

TEST(NetworkServer, ListensOnIpv4AndDualStackAddresses) {
    for (const std::string address : {"127.0.0.1", "::"}) {
        SCOPED_TRACE(address);
        asio::io_context context;
        unsigned short port = 0;
        const std::unique_ptr<NetworkServer> server = listenOn(context, address, port);
        // "::" takes IPv4 clients too.
        EXPECT_TRUE(connectsOverIpv4(port));
    }
}

TEST(NetworkServer, BindAddressMustBeNumeric) {
    asio::io_context context;
    ServerConfig config;
    config.network.port = Mossgrid::Test::pickFreePort();
    for (const std::string address : {"localhost", "", "127.0.0.256", "1.2.3"}) {
        SCOPED_TRACE(address);
        config.network.bindAddress = address;
        try {
            NetworkServer server(context, config, nullptr);
            ADD_FAILURE() << "listening on '" << address << "'";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(std::errc::invalid_argument)) << e.what();
        }
    }
}
