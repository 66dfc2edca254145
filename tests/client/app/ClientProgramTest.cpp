// The mossgrid_client program as a whole: its options, its exit code and the
// configuration it reads or creates on its first start. A first-start file
// names no resources, so these starts end at the shaders (or, without a
// display, at the window) with a failure; the lines before it are what these
// tests look at. Full starts are in tests/client/window.

#include "client/app/Profiler.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Mossgrid::Test::ServerProcess;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct ClientRun {
    int exitCode = -1;
    std::string stderrText;
};

// Sets an environment variable for the scope (unsets it for nothing).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_saved = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(m_saved); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        value ? ::setenv(m_name, value->c_str(), 1) : ::unsetenv(m_name);
    }
    const char* m_name;
    std::optional<std::string> m_saved;
};

// Runs the client in `workDir` with APPDATA as given (unset when nothing). A
// client that gets as far as its window loads the OpenGL driver, which leaves
// allocations behind at exit (as in the window tests): leak detection is off
// for such a run.
ClientRun runClient(const std::vector<std::string>& args, const fs::path& workDir,
                    const std::optional<std::string>& appData = std::nullopt, bool reachesWindow = false) {
    std::unique_ptr<ServerProcess> process;
    {
        const ScopedEnv appDataEnv("APPDATA", appData);
        std::optional<std::string> sanitizer;
        if (const char* current = std::getenv("ASAN_OPTIONS")) {
            sanitizer = current;
        }
        if (reachesWindow) {
            sanitizer = (sanitizer ? *sanitizer + ":" : std::string()) + "detect_leaks=0";
        }
        const ScopedEnv sanitizerEnv("ASAN_OPTIONS", sanitizer);
        process =
            std::make_unique<ServerProcess>(fs::path(MOSSGRID_BINARY_DIR) / "mossgrid_client", args, workDir);
    }
    ServerProcess& client = *process;
    ClientRun run;
    const std::optional<int> code = client.wait(60s);
    EXPECT_TRUE(code.has_value()) << "the client did not end";
    run.exitCode = code.value_or(-1);
    run.stderrText = client.stderrText();
    return run;
}

std::string configLines(const fs::path& path, bool networkEnabled) {
    return "client config: \"" + path.string() +
           "\"\nnetwork: enabled=" + (networkEnabled ? "true" : "false") +
           ", host=127.0.0.1, port=7777, start_local_server=false\n";
}

// The start got past reading the configuration: its two lines came first,
// then the failure to set up the window or its shaders.
void expectConfigLinesThenFailure(const ClientRun& run, const fs::path& path, bool networkEnabled) {
    EXPECT_EQ(run.stderrText.rfind(configLines(path, networkEnabled), 0), 0u) << run.stderrText;
    EXPECT_NE(run.stderrText.find("Exception: "), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.exitCode, 1);
}

bool isEmptyDirectory(const fs::path& dir) {
    return fs::directory_iterator(dir) == fs::directory_iterator();
}

} // namespace

TEST(ClientProgram, AConfigOptionAsTheLastArgumentFailsBeforeAnythingIsRead) {
    for (const char* option : {"-c", "--config"}) {
        TempDir dir;
        const ClientRun run = runClient({"--agent", option}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.stderrText, "Exception: Missing value after " + std::string(option) + "\n");
        EXPECT_TRUE(isEmptyDirectory(dir.path()));
    }
}

TEST(ClientProgram, FirstStartCreatesTheConfigurationInTheWorkingDirectory) {
    TempDir dir;
    const ClientRun run = runClient({"stray.txt"}, dir.path(), std::nullopt, true);
    expectConfigLinesThenFailure(run, dir / "client.toml", true);
    const std::string file = TempDir::readFile(dir / "client.toml");
    EXPECT_NE(file.find("world_data = \"world-data\"\nlog_file = \"client.log\"\n"), std::string::npos);

    // The next start reads the same file as it is.
    TempDir::writeFile(dir / "client.toml", file + "\n# kept\n");
    const ClientRun again = runClient({}, dir.path(), (dir / "appdata").string(), true);
    expectConfigLinesThenFailure(again, dir / "client.toml", true);
    EXPECT_EQ(TempDir::readFile(dir / "client.toml"), file + "\n# kept\n");
    EXPECT_FALSE(fs::exists(dir / "appdata"));
}

TEST(ClientProgram, FirstStartWithAppDataCreatesTheConfigurationBelowIt) {
    TempDir dir;
    fs::create_directory(dir / "work");
    const fs::path appData = dir / "appdata";
    const ClientRun run = runClient({}, dir / "work", appData.string(), true);
    const fs::path config = appData / "MossGrid/client.toml";
    expectConfigLinesThenFailure(run, config, true);
    EXPECT_NE(TempDir::readFile(config).find("world_data = \"" + (appData / "MossGrid/world-data").string() +
                                             "\"\nlog_file = \"" +
                                             (appData / "MossGrid/client.log").string() + "\"\n"),
              std::string::npos);
    EXPECT_TRUE(isEmptyDirectory(dir / "work"));
}

TEST(ClientProgram, AConfigurationThatDoesNotParseEndsTheClientWithAFailure) {
    TempDir dir;
    TempDir::writeFile(dir / "mine.toml", "[network\n");
    const ClientRun run = runClient({"--config", "mine.toml"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.stderrText.rfind("Exception: Cannot parse config file 'mine.toml': ", 0), 0u)
        << run.stderrText;
}

TEST(ClientProgram, ALogFileOrWindowSizeItCannotUseEndsTheClientWithAFailureNamingIt) {
    struct Case {
        const char* file;
        const char* failure;
    };
    const Case cases[] = {
        {"[paths]\nlog_file = \"missing/client.log\"\n",
         "Exception: Cannot open log file 'missing/client.log': No such file or directory\n"},
        {"[window]\nwidth = 40000\n",
         "Exception: [window] width must be at most 16384 (configured: 40000)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        TempDir::writeFile(dir / "mine.toml", c.file);
        const ClientRun run = runClient({"--config", "mine.toml"}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.stderrText.find(c.failure), std::string::npos) << run.stderrText;
    }
}

TEST(ClientProgram, ATakenProfilerPortDoesNotStopTheClient) {
    // Held for the whole run; when another program holds it already, the
    // port is taken all the same.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(Mossgrid::Client::profilerPort));
    if (::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ASSERT_EQ(::listen(holder, 1), 0);
    }

    TempDir dir;
    const ClientRun run = runClient({"-c", "client.toml"}, dir.path(), std::nullopt, true);
    ::close(holder);
    expectConfigLinesThenFailure(run, dir / "client.toml", true);
}
