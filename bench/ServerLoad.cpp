// Load on the dedicated server: N scripted clients on loopback, each sending
// movement input at 20 Hz, against a server this program starts (or one
// already running, with --port). Prints, per client count: bytes received
// per client and second, the interval between time updates as the clients
// see it (median, 99th percentile), the server's CPU use and peak memory,
// and the time from Hello to the initial-state message.
//
//   bench_ServerLoad [--server PATH] [--port P] [--seconds S] [--clients 1,16,64,128]

#include "net/Messages.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace Mossgrid;

namespace {

const char* const WorldConfig = R"([network]
bind_address = "127.0.0.1"
visible_snapshot_radius = 4
object_update_rate_hz = 20
# Every client comes from 127.0.0.1.
max_connections = 1024
max_connections_per_address = 1024

[world]
grid_item_size_xz = 16
grid_item_size_y = 16
size_xz_blocks = 256
size_y_blocks = 64
terrain_generator = "flatGrass"
)";

// A server child process in its own directory.
struct ServerChild {
    pid_t pid = -1;
    fs::path dir;

    ServerChild(const fs::path& program, unsigned short port) {
        char pattern[] = "/tmp/mossgrid-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir = pattern;
        std::ofstream(dir / "server.toml") << WorldConfig;
        const std::string programText = program.string();
        const std::string portText = std::to_string(port);
        const std::string logPath = (dir / "server.out").string();
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0 || !std::freopen(logPath.c_str(), "w", stdout) ||
                !std::freopen(logPath.c_str(), "a", stderr)) {
                ::_exit(126);
            }
            ::execl(programText.c_str(), programText.c_str(), "--port", portText.c_str(), nullptr);
            ::_exit(127);
        }
        if (pid < 0) {
            throw std::runtime_error("fork failed");
        }
    }

    ~ServerChild() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // user + system time in clock ticks.
    long cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::stol(field);
            } else if (i == 15) {
                stime = std::stol(field);
            }
        }
        return utime + stime;
    }

    long peakKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return 0;
    }
};

// One scripted client: a blocking socket read by its own thread.
struct Client {
    asio::io_context context;
    asio::ip::tcp::socket socket{context};
    std::uint32_t playerId = 0;
    double helloMs = 0.0;
    std::atomic<std::uint64_t> bytes{0};
    std::mutex mutex;
    std::vector<Clock::time_point> timeUpdates;
    std::thread reader;
    std::atomic<bool> measuring{false};

    // Frames are cut out of large reads, so that the clients, not the
    // server, stay cheap.
    std::vector<std::uint8_t> buffer;
    std::size_t begin = 0;

    void fill(std::size_t need) {
        while (buffer.size() - begin < need) {
            if (begin > 0) {
                buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(begin));
                begin = 0;
            }
            const std::size_t old = buffer.size();
            buffer.resize(old + 65536);
            const std::size_t n = socket.read_some(asio::buffer(buffer.data() + old, 65536));
            buffer.resize(old + n);
        }
    }

    Net::Message readMessage() {
        fill(Net::FrameHeaderSize);
        const Net::MessageHeader h = Net::MessageHeader::fromNetwork(buffer.data() + begin);
        fill(Net::FrameHeaderSize + h.payloadLength);
        const auto* start = buffer.data() + begin + Net::FrameHeaderSize;
        std::vector<std::uint8_t> payload(start, start + h.payloadLength);
        begin += Net::FrameHeaderSize + h.payloadLength;
        if (measuring) {
            bytes += Net::FrameHeaderSize + h.payloadLength;
        }
        return Net::Message(h, std::move(payload));
    }

    void connect(unsigned short port, int index) {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
        socket.connect(endpoint);
        socket.set_option(asio::ip::tcp::no_delay(true));
        Net::Hello hello;
        hello.protocolVersion = Net::ProtocolVersion;
        hello.clientName = "bench-" + std::to_string(index);
        hello.profile.uuid = "bench-uuid-" + std::to_string(index);
        hello.profile.name = hello.clientName;
        const auto start = Clock::now();
        asio::write(socket, asio::buffer(Net::encodeFrame(Net::encodeHello(hello))));
        for (;;) {
            const Net::Message m = readMessage();
            if (m.type == Net::toCode(Net::MessageType::PlayerSpawn)) {
                playerId = Net::decodePlayerSpawn(m).playerId;
            } else if (m.type == Net::toCode(Net::MessageType::InitialStateComplete)) {
                break;
            }
        }
        helloMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        reader = std::thread([this] {
            try {
                for (;;) {
                    const Net::Message m = readMessage();
                    if (measuring && m.type == Net::toCode(Net::MessageType::TimeUpdate)) {
                        std::lock_guard lock(mutex);
                        timeUpdates.push_back(Clock::now());
                    }
                }
            } catch (const std::exception&) {
                // The connection ended.
            }
        });
    }

    void sendInput(std::uint32_t flags) {
        Net::InputCommand input{playerId, flags, 0.0f, 0.0f};
        std::error_code ignored;
        asio::write(socket, asio::buffer(Net::encodeFrame(Net::encodeInputCommand(input))), ignored);
    }

    void stop() {
        std::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        if (reader.joinable()) {
            reader.join();
        }
        socket.close(ignored);
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(
        values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

unsigned short freePort() {
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address_v4("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

bool waitUntilListening(unsigned short port, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        asio::io_context context;
        asio::ip::tcp::socket socket(context);
        std::error_code error;
        socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, error);
        if (!error) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    fs::path serverProgram =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "mossgrid_server";
    int externalPort = 0;
    double seconds = 5.0;
    std::vector<int> counts = {1, 16, 64, 128};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--server") {
            serverProgram = value;
        } else if (option == "--port") {
            externalPort = std::stoi(value);
        } else if (option == "--seconds") {
            seconds = std::stod(value);
        } else if (option == "--clients") {
            counts.clear();
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) {
                counts.push_back(std::stoi(item));
            }
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    std::printf("%8s %14s %12s %12s %10s %12s %12s %12s\n", "clients", "recv KiB/s/cl", "time med ms",
                "time p99 ms", "cpu %", "peak MiB", "hello med ms", "hello max ms");
    for (const int n : counts) {
        std::unique_ptr<ServerChild> server;
        unsigned short port = static_cast<unsigned short>(externalPort);
        if (externalPort == 0) {
            port = freePort();
            server = std::make_unique<ServerChild>(serverProgram, port);
        }
        if (!waitUntilListening(port, std::chrono::seconds(60))) {
            std::cerr << "the server did not come up on port " << port << "\n";
            return 1;
        }

        std::vector<std::unique_ptr<Client>> clients;
        try {
            for (int i = 0; i < n; ++i) {
                clients.push_back(std::make_unique<Client>());
                clients.back()->connect(port, i);
            }
        } catch (const std::exception& e) {
            std::cerr << "client " << clients.size() << " failed: " << e.what() << "\n";
            return 1;
        }

        const long cpuBefore = server ? server->cpuTicks() : 0;
        const auto start = Clock::now();
        for (auto& c : clients) {
            c->measuring = true;
        }
        // Input at 20 Hz: walk forward, then turn about, so players move
        // and view changes send grid items now and then.
        std::uint32_t step = 0;
        auto next = start;
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            const std::uint32_t flags =
                (step / 40) % 2 == 0 ? Net::MovementFlags::Forward : Net::MovementFlags::Backward;
            for (auto& c : clients) {
                c->sendInput(flags);
            }
            ++step;
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
        }
        for (auto& c : clients) {
            c->measuring = false;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const long cpuAfter = server ? server->cpuTicks() : 0;

        double totalBytes = 0.0;
        std::vector<double> intervals;
        std::vector<double> hellos;
        for (auto& c : clients) {
            totalBytes += static_cast<double>(c->bytes.load());
            hellos.push_back(c->helloMs);
            std::lock_guard lock(c->mutex);
            for (std::size_t i = 1; i < c->timeUpdates.size(); ++i) {
                intervals.push_back(
                    std::chrono::duration<double, std::milli>(c->timeUpdates[i] - c->timeUpdates[i - 1])
                        .count());
            }
        }
        const double cpuPercent = server ? 100.0 * static_cast<double>(cpuAfter - cpuBefore) /
                                               static_cast<double>(::sysconf(_SC_CLK_TCK)) / elapsed
                                         : 0.0;
        const double peakMiB = server ? static_cast<double>(server->peakKiB()) / 1024.0 : 0.0;
        for (auto& c : clients) {
            c->stop();
        }
        std::printf("%8d %14.1f %12.1f %12.1f %10.1f %12.1f %12.1f %12.1f\n", n,
                    totalBytes / 1024.0 / elapsed / static_cast<double>(n), percentile(intervals, 0.5),
                    percentile(intervals, 0.99), cpuPercent, peakMiB, percentile(hellos, 0.5),
                    *std::max_element(hellos.begin(), hellos.end()));
        std::fflush(stdout);
    }
    return 0;
}
