// Load on the dedicated server, and the cost of its default world.
//
// Clients: N scripted clients on loopback, each sending movement input at
// 20 Hz, against a server this program starts (or one already running, with
// --port). Prints, per client count: bytes received per client and second,
// the interval between time updates as the clients see it (median, 99th
// percentile), the server's CPU use (user and system apart) and peak memory,
// and the time from Hello to the initial-state message.
//
// Default world: a server started on an empty directory with the default
// [world]: the time until it listens, the time until the whole world is on
// disk (header.dat is written last), its peak memory by then and its memory
// when it started listening; then a stop and the time a second start takes
// to load the world and listen again; then a new world stopped as soon as it
// listens, and the time its final save takes to finish the first save.
//
// In-process rows: the material step and physics programs beside this one,
// so that one run gives every figure of the server's cost.
//
//   bench_ServerLoad [--server PATH] [--port P] [--seconds S]
//                    [--clients 64,128,256] [--default-world yes|no]
//                    [--in-process yes|no]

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
#include <cstring>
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

// Everything else as the defaults have it, the [world] section included.
const char* const DefaultWorldConfig = R"([network]
bind_address = "127.0.0.1"
)";

// A directory of its own under /tmp, removed with everything in it.
struct TempDir {
    fs::path path;

    TempDir() {
        char pattern[] = "/tmp/mossgrid-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A server child process working in `dir`, with `config` as its server.toml.
struct ServerChild {
    pid_t pid = -1;
    fs::path dir;

    ServerChild(const fs::path& program, unsigned short port, const fs::path& workDir, const char* config)
        : dir(workDir) {
        std::ofstream(dir / "server.toml") << config;
        const std::string programText = program.string();
        const std::string portText = std::to_string(port);
        const std::string logPath = (dir / "server.out").string();
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0 || !std::freopen(logPath.c_str(), "a", stdout) ||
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

    ~ServerChild() { stop(); }

    // SIGTERM and the wait for the exit (the final save included); seconds taken.
    double stop() {
        if (pid <= 0) {
            return 0.0;
        }
        const auto start = Clock::now();
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    struct CpuTicks {
        long user = 0;
        long system = 0;
    };

    // User and system time in clock ticks.
    CpuTicks cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        CpuTicks ticks;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                ticks.user = std::stol(field);
            } else if (i == 15) {
                ticks.system = std::stol(field);
            }
        }
        return ticks;
    }

    // A "Vm...:" line of /proc/<pid>/status, in KiB.
    long statusKiB(const char* key) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        const std::size_t keyLength = std::strlen(key);
        while (std::getline(status, line)) {
            if (line.compare(0, keyLength, key) == 0) {
                return std::stol(line.substr(keyLength));
            }
        }
        return 0;
    }
    long peakKiB() const { return statusKiB("VmHWM:"); }
    long residentKiB() const { return statusKiB("VmRSS:"); }

    // False once the process has ended (it is reaped then).
    bool running() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) != 0) {
            pid = -1;
        }
        return pid > 0;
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

// Polls until a connection succeeds; false at the deadline or when the
// server (when given) has ended.
bool waitUntilListening(unsigned short port, std::chrono::seconds timeout, ServerChild* server = nullptr,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        asio::io_context context;
        asio::ip::tcp::socket socket(context);
        std::error_code error;
        socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, error);
        if (!error) {
            return true;
        }
        if (server != nullptr && !server->running()) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return false;
}

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One client count against a server of the small flat world.
bool loadRow(const fs::path& serverProgram, int externalPort, double seconds, int n) {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<ServerChild> server;
    unsigned short port = static_cast<unsigned short>(externalPort);
    if (externalPort == 0) {
        port = freePort();
        dir = std::make_unique<TempDir>();
        server = std::make_unique<ServerChild>(serverProgram, port, dir->path, WorldConfig);
    }
    if (!waitUntilListening(port, std::chrono::seconds(60), server.get())) {
        std::cerr << "the server did not come up on port " << port << "\n";
        return false;
    }

    std::vector<std::unique_ptr<Client>> clients;
    try {
        for (int i = 0; i < n; ++i) {
            clients.push_back(std::make_unique<Client>());
            clients.back()->connect(port, i);
        }
    } catch (const std::exception& e) {
        std::cerr << "client " << clients.size() << " failed: " << e.what() << "\n";
        return false;
    }

    const ServerChild::CpuTicks cpuBefore = server ? server->cpuTicks() : ServerChild::CpuTicks{};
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
    const double elapsed = secondsSince(start);
    const ServerChild::CpuTicks cpuAfter = server ? server->cpuTicks() : ServerChild::CpuTicks{};

    double totalBytes = 0.0;
    std::vector<double> intervals;
    std::vector<double> hellos;
    for (auto& c : clients) {
        totalBytes += static_cast<double>(c->bytes.load());
        hellos.push_back(c->helloMs);
        std::lock_guard lock(c->mutex);
        for (std::size_t i = 1; i < c->timeUpdates.size(); ++i) {
            intervals.push_back(
                std::chrono::duration<double, std::milli>(c->timeUpdates[i] - c->timeUpdates[i - 1]).count());
        }
    }
    const auto percentOfCore = [&](long ticks) {
        return server ? 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
                            elapsed
                      : 0.0;
    };
    const double userPercent = percentOfCore(cpuAfter.user - cpuBefore.user);
    const double systemPercent = percentOfCore(cpuAfter.system - cpuBefore.system);
    const double peakMiB = server ? static_cast<double>(server->peakKiB()) / 1024.0 : 0.0;
    for (auto& c : clients) {
        c->stop();
    }
    std::printf("%8d %14.1f %12.1f %12.1f %8.1f %8.1f %8.1f %10.1f %12.1f %12.1f\n", n,
                totalBytes / 1024.0 / elapsed / static_cast<double>(n), percentile(intervals, 0.5),
                percentile(intervals, 0.99), userPercent + systemPercent, userPercent, systemPercent, peakMiB,
                percentile(hellos, 0.5), *std::max_element(hellos.begin(), hellos.end()));
    std::fflush(stdout);
    return true;
}

// The default world: first start, first save, stop and reload.
bool defaultWorld(const fs::path& serverProgram) {
    TempDir dir;
    const fs::path header = dir.path / "world-data" / "header.dat";
    const std::chrono::seconds timeout(600);

    unsigned short port = freePort();
    auto start = Clock::now();
    auto server = std::make_unique<ServerChild>(serverProgram, port, dir.path, DefaultWorldConfig);
    if (!waitUntilListening(port, timeout, server.get(), std::chrono::milliseconds(10))) {
        std::cerr << "the server did not come up with the default world\n";
        return false;
    }
    const double listening = secondsSince(start);
    const double residentAtListening = static_cast<double>(server->residentKiB()) / 1024.0;
    const auto deadline = Clock::now() + timeout;
    while (!fs::exists(header) && Clock::now() < deadline && server->running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(header)) {
        std::cerr << "the default world never reached the disk whole\n";
        return false;
    }
    const double onDisk = secondsSince(start);
    const double peakMiB = static_cast<double>(server->peakKiB()) / 1024.0;
    const double stopSeconds = server->stop();
    server.reset();

    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path / "world-data")) {
        if (e.is_regular_file()) {
            ++files;
            bytes += e.file_size();
        }
    }

    port = freePort();
    start = Clock::now();
    server = std::make_unique<ServerChild>(serverProgram, port, dir.path, DefaultWorldConfig);
    if (!waitUntilListening(port, timeout, server.get(), std::chrono::milliseconds(10))) {
        std::cerr << "the server did not come up again with the default world\n";
        return false;
    }
    const double reload = secondsSince(start);
    const double reloadPeakMiB = static_cast<double>(server->peakKiB()) / 1024.0;
    server->stop();
    server.reset();

    // A stop as soon as a new world listens: its final save writes the rest
    // of the first save.
    TempDir early;
    port = freePort();
    start = Clock::now();
    server = std::make_unique<ServerChild>(serverProgram, port, early.path, DefaultWorldConfig);
    if (!waitUntilListening(port, timeout, server.get(), std::chrono::milliseconds(10))) {
        std::cerr << "the server did not come up with the default world\n";
        return false;
    }
    const double earlyListening = secondsSince(start);
    const double earlyStop = server->stop();
    const double earlyOnDisk = secondsSince(start);
    server.reset();
    if (!fs::exists(early.path / "world-data" / "header.dat")) {
        std::cerr << "a stop during the first save left the default world incomplete\n";
        return false;
    }

    std::printf("\nDefault world (%zu files, %.1f MiB on disk)\n", files,
                static_cast<double>(bytes) / 1048576.0);
    std::printf("  start to listening               %8.2f s\n", listening);
    std::printf("  start to whole world on disk     %8.2f s\n", onDisk);
    std::printf("  memory when listening            %8.1f MiB\n", residentAtListening);
    std::printf("  peak memory until on disk        %8.1f MiB (%+.1f MiB over the memory when listening)\n",
                peakMiB, peakMiB - residentAtListening);
    std::printf("  stop (final save)                %8.2f s\n", stopSeconds);
    std::printf("  reload to listening              %8.2f s (peak memory %.1f MiB)\n", reload, reloadPeakMiB);
    std::printf("  stop at listening, final save    %8.2f s (start to whole world on disk %.2f s, listening "
                "%.2f s)\n",
                earlyStop, earlyOnDisk, earlyListening);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    fs::path serverProgram =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "mossgrid_server";
    int externalPort = 0;
    double seconds = 5.0;
    bool withDefaultWorld = true;
    bool withSiblings = true;
    std::vector<int> counts = {1, 16, 64, 128, 256};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--server") {
            serverProgram = value;
        } else if (option == "--port") {
            externalPort = std::stoi(value);
        } else if (option == "--seconds") {
            seconds = std::stod(value);
        } else if (option == "--default-world") {
            withDefaultWorld = value == "yes";
        } else if (option == "--in-process") {
            withSiblings = value == "yes";
        } else if (option == "--clients") {
            counts.clear();
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) {
                if (!item.empty()) {
                    counts.push_back(std::stoi(item));
                }
            }
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    double load[3] = {0.0, 0.0, 0.0};
    if (::getloadavg(load, 3) > 0) {
        std::printf("load average before: %.2f %.2f %.2f on %ld processors\n", load[0], load[1], load[2],
                    ::sysconf(_SC_NPROCESSORS_ONLN));
    }
    if (!counts.empty()) {
        std::printf("%8s %14s %12s %12s %8s %8s %8s %10s %12s %12s\n", "clients", "recv KiB/s/cl",
                    "time med ms", "time p99 ms", "cpu %", "user %", "sys %", "peak MiB", "hello med ms",
                    "hello max ms");
    }
    for (const int n : counts) {
        if (!loadRow(serverProgram, externalPort, seconds, n)) {
            return 1;
        }
    }
    if (withDefaultWorld && externalPort == 0 && !defaultWorld(serverProgram)) {
        return 1;
    }
    // The rows measured in-process (material simulation, physics) come from
    // the benchmark programs beside this one.
    if (withSiblings) {
        const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
        for (const char* name : {"bench_MaterialStep", "bench_EngineTick"}) {
            const fs::path program = here / name;
            if (!fs::exists(program)) {
                std::printf("\n(%s not built)\n", name);
                continue;
            }
            std::printf("\n%s\n", name);
            std::fflush(stdout);
            // Their own lines on standard error (world limits) stay out.
            const std::string command = program.string() + " 2>/dev/null";
            if (std::system(command.c_str()) != 0) {
                return 1;
            }
        }
    }
    if (::getloadavg(load, 3) > 0) {
        std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    return 0;
}
