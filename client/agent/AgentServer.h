#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Mossgrid::Client {

class AgentRequestHandler;

// The network end of the agent interface: on a thread of its own it listens
// on a numeric address, serves one outside program at a time and answers
// every request line with exactly one line. It carries nothing out itself;
// the handler (the agent controller) does.
class AgentServer {
public:
    // Longest request line, without its line feed. A longer line gets an
    // error reply and the connection is closed.
    static constexpr std::size_t MaxRequestLine = 64 * 1024;

    // Takes the [agent] values once. Listening on an address that is not a
    // loopback address needs `allowRemote`: whoever reaches the port drives
    // the player and edits blocks. Failures that end the agent thread are
    // written to `messages`.
    AgentServer(AgentRequestHandler& controller, std::string bindHost, std::int64_t port, bool allowRemote,
                std::ostream& messages);
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    // Starts the agent thread; a second call does nothing.
    void start();
    // Ends the agent thread promptly, also while a connected program stays
    // silent, and joins it. A second call does nothing.
    void stop();

    // The reply to one request line, without its line end (agent thread).
    std::string handleLine(const std::string& line);

private:
    struct Listener;

    void run();
    void serveClient(Listener& listener);

    AgentRequestHandler* controller;
    const std::string bindHost;
    const std::int64_t port;
    const bool allowRemote;
    std::ostream* messages;
    std::atomic<bool> running{false};

    // Where stop reaches the agent thread: the address the acceptor listens
    // on and the connection being served. Set and cleared by the agent thread.
    std::mutex linkMutex;
    Listener* listener = nullptr;

    std::thread thread;
};

} // namespace Mossgrid::Client
