#include "client/agent/AgentServer.h"

#include "client/agent/AgentJson.h"
#include "client/agent/AgentRequestHandler.h"
#include "client/agent/AgentRequestReader.h"

#include "net/BindAddress.h"

#include <asio/buffers_iterator.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Mossgrid::Client {

namespace {

using asio::ip::tcp;

// Bounds of the drain after the error reply to an over-long line.
constexpr std::size_t DrainLimit = 1024 * 1024;
constexpr std::chrono::milliseconds DrainTime{250};

// One line in one write, so that lines other threads print meanwhile do not
// cut into it.
void writeLine(std::ostream& out, const std::string& text) {
    out << (text + '\n') << std::flush;
}

bool isLoopback(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
    }
    return address.is_loopback();
}

// An any-address listener is reached for the wake-up connection through the
// loopback address of its family; a connection to the any-address itself
// does not arrive on every system.
tcp::endpoint wakeEndpointFor(const tcp::endpoint& listening) {
    const asio::ip::address address = listening.address();
    if (address.is_unspecified()) {
        if (address.is_v4()) {
            return {asio::ip::address_v4::loopback(), listening.port()};
        }
        return {asio::ip::address_v6::loopback(), listening.port()};
    }
    return listening;
}

// Says no more, then reads and drops what the program still sends for a
// short while, so that closing does not reset the connection (which can
// discard the error reply before the program has read it).
void drain(tcp::socket& socket, asio::io_context& context) {
    std::error_code error;
    socket.shutdown(tcp::socket::shutdown_send, error);
    if (error) {
        return;
    }
    struct Reader {
        tcp::socket& socket;
        std::array<char, 4096> scratch{};
        std::size_t dropped = 0;
        bool done = false;
        void next() {
            socket.async_read_some(asio::buffer(scratch), [this](const std::error_code& e, std::size_t n) {
                dropped += n;
                if (e || dropped >= DrainLimit) {
                    done = true;
                } else {
                    next();
                }
            });
        }
    } reader{socket};
    reader.next();
    context.restart();
    context.run_for(DrainTime);
    if (!reader.done) {
        socket.cancel(error);
        context.restart();
        context.run();
    }
}

} // namespace

struct AgentServer::Listener {
    asio::io_context context;
    tcp::acceptor acceptor{context};
    tcp::endpoint wakeEndpoint;
    // The connection being served; guarded by linkMutex.
    tcp::socket* client = nullptr;
};

AgentServer::AgentServer(AgentRequestHandler& controller, std::string bindHost, std::int64_t port,
                         bool allowRemote, std::ostream& messages)
    : controller(&controller), bindHost(std::move(bindHost)), port(port), allowRemote(allowRemote),
      messages(&messages) {}

AgentServer::~AgentServer() {
    stop();
}

void AgentServer::start() {
    if (running.exchange(true)) {
        return;
    }
    thread = std::thread([this] { run(); });
}

void AgentServer::stop() {
    if (!running.exchange(false)) {
        return;
    }
    std::optional<tcp::endpoint> wake;
    {
        std::lock_guard lock(linkMutex);
        if (listener != nullptr) {
            if (listener->client != nullptr) {
                // Wakes a read or write that waits on a silent program; the
                // thread then tests running before it accepts again.
                std::error_code ignored;
                listener->client->shutdown(tcp::socket::shutdown_both, ignored);
            } else {
                // A connection racing with the acceptor's close can hang in
                // the handshake for a second, so it is made only when needed.
                wake = listener->wakeEndpoint;
            }
        }
    }
    if (wake) {
        // Releases a waiting accept; the thread sees running false and ends.
        asio::io_context context;
        tcp::socket socket(context);
        std::error_code ignored;
        socket.connect(*wake, ignored);
        socket.close(ignored);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void AgentServer::run() {
    try {
        if (port < 1 || port > 65535) {
            throw std::out_of_range("port " + std::to_string(port) + " is outside 1-65535");
        }
        const asio::ip::address address = Net::parseBindAddress(bindHost);
        const bool loopback = isLoopback(address);
        if (!loopback && !allowRemote) {
            throw std::runtime_error("bind_host " + bindHost +
                                     " is not a loopback address; set allow_remote = true in [agent] to "
                                     "listen on it");
        }
        Listener l;
        Net::listenOn(l.acceptor, tcp::endpoint(address, static_cast<unsigned short>(port)));
        if (!loopback) {
            writeLine(*messages, "AgentServer: listening on " + bindHost + " port " + std::to_string(port) +
                                     ", not a loopback address: whoever reaches it drives this client");
        }
        l.wakeEndpoint = wakeEndpointFor(l.acceptor.local_endpoint());

        // Published before running is tested, so that a stop either sees the
        // listener or is seen by the test.
        struct Publish {
            AgentServer& server;
            Publish(AgentServer& s, Listener& l) : server(s) {
                std::lock_guard lock(server.linkMutex);
                server.listener = &l;
            }
            ~Publish() {
                std::lock_guard lock(server.linkMutex);
                server.listener = nullptr;
            }
        } publish(*this, l);

        while (running) {
            serveClient(l);
        }
    } catch (const std::exception& e) {
        writeLine(*messages, std::string("AgentServer stopped: ") + e.what());
    } catch (...) {
        writeLine(*messages, "AgentServer stopped: unknown error");
    }
}

void AgentServer::serveClient(Listener& l) {
    tcp::socket socket(l.context);
    std::error_code error;
    l.acceptor.accept(socket, error);
    if (error) {
        throw std::system_error(error, "accept");
    }
    struct Publish {
        AgentServer& server;
        Listener& listener;
        Publish(AgentServer& s, Listener& l, tcp::socket& socket) : server(s), listener(l) {
            std::lock_guard lock(server.linkMutex);
            listener.client = &socket;
        }
        ~Publish() {
            std::lock_guard lock(server.linkMutex);
            listener.client = nullptr;
        }
    } publish(*this, l, socket);

    if (!running) {
        return; // the wake-up connection of stop
    }
    // One byte more than the longest line, for its line feed; a full buffer
    // without one ends the read with not_found.
    asio::streambuf buffer(MaxRequestLine + 1);
    while (running) {
        const std::size_t length = asio::read_until(socket, buffer, '\n', error);
        if (error == asio::error::not_found) {
            const std::string reply =
                makeErrorReply("request line longer than " + std::to_string(MaxRequestLine) + " bytes") +
                "\n";
            asio::write(socket, asio::buffer(reply), error);
            if (!error) {
                drain(socket, l.context);
            }
            break;
        }
        if (error) {
            break;
        }
        const auto begin = asio::buffers_begin(buffer.data());
        const std::string line(begin, begin + static_cast<std::ptrdiff_t>(length - 1));
        buffer.consume(length);
        asio::write(socket, asio::buffer(handleLine(line) + "\n"), error);
        if (error) {
            break;
        }
    }
}

std::string AgentServer::handleLine(const std::string& line) {
    try {
        if (hasCommand(line, "observe")) {
            return controller->observe();
        }
        if (!controller->enqueueAction(line)) {
            return makeErrorReply(TooManyPendingRequests);
        }
        return controller->makeActionReply();
    } catch (const std::exception& e) {
        return makeErrorReply(e.what());
    } catch (...) {
        return makeErrorReply("unknown error");
    }
}

} // namespace Mossgrid::Client
