/*
 * Tests how the client reads its command line and which configuration path it picks when none is
 * given. `parse` puts a program name in front, as a real argv has, and passes "default.toml" as
 * the default, so each case shows whether an option replaced it. `Surroundings` changes the
 * working directory and APPDATA for one scope and puts both back in its destructor. That lets
 * `defaultClientConfigPath`, which depends on both, be checked in several settings within one
 * test.
 */
#include "client/app/CommandLine.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using Mossgrid::Client::CommandLine;
using Mossgrid::Client::defaultClientConfigPath;
using Mossgrid::Client::parseCommandLine;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

namespace {

// `args` is taken by value, so the insert changes only this copy; "default.toml" is what
// `configPath` keeps when no -c or --config appears.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "mossgrid_client");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), "default.toml");
}

// Runs the test in `dir` with APPDATA as given (unset when empty) and puts
// both back afterwards.
class Surroundings {
public:
    // `m_dir` is read before the directory changes, so the destructor returns to where the test
    // started; an unset APPDATA is saved as nothing and later restored by unsetting it.
    Surroundings(const fs::path& dir, const std::optional<std::string>& appData) : m_dir(fs::current_path()) {
        if (const char* old = std::getenv("APPDATA")) {
            m_appData = old;
        }
        fs::current_path(dir);
        set(appData);
    }
    // With nested objects the inner one is destroyed first, so the outermost object's saved values
    // are the ones left in place at the end.
    ~Surroundings() {
        fs::current_path(m_dir);
        set(m_appData);
    }

private:
    static void set(const std::optional<std::string>& appData) {
        if (appData) {
            ::setenv("APPDATA", appData->c_str(), 1);
        } else {
            ::unsetenv("APPDATA");
        }
    }

    fs::path m_dir;
    std::optional<std::string> m_appData;
};

} // namespace

// The argument count is printed with a failure to help find the case; it does not single out one
// case, since several cases share a count.
TEST(ClientCommandLine, OptionsAreTakenWholeAndEverythingElseIsIgnored) {
    struct Case {
        std::vector<const char*> args;
        std::string configPath;
        bool agentMode;
    };
    const Case cases[] = {
        {{}, "default.toml", false},
        {{"--agent"}, "default.toml", true},
        {{"--agent", "--agent"}, "default.toml", true},
        {{"-c", "my.toml"}, "my.toml", false},
        {{"--config", "my.toml", "--agent"}, "my.toml", true},
        // The value is taken whatever it looks like.
        {{"-c", "--agent"}, "--agent", false},
        {{"--config", "-c"}, "-c", false},
        {{"-c", ""}, "", false},
        // A later path replaces an earlier one.
        {{"-c", "a.toml", "--config", "b.toml"}, "b.toml", false},
        // Not options of the client: compared whole and case-sensitively.
        {{"stray.toml", "-C", "x.toml", "--config=y.toml", "--AGENT", "-agent"}, "default.toml", false},
    };
    for (const Case& testCase : cases) {
        const CommandLine result = parse(testCase.args);
        EXPECT_EQ(result.configPath, testCase.configPath) << testCase.args.size();
        EXPECT_EQ(result.agentMode, testCase.agentMode) << testCase.args.size();
    }
}

// `args.back()` is the option left without a value, and the message names it as it was spelled;
// {"-c", "a", "-c"} shows that an earlier value does not satisfy a later -c.
TEST(ClientCommandLine, AConfigOptionWithoutAValueFails) {
    const std::vector<std::vector<const char*>> cases = {{"-c"}, {"--agent", "--config"}, {"-c", "a", "-c"}};
    for (const auto& args : cases) {
        const std::string option = args.back();
        try {
            parse(args);
            ADD_FAILURE() << "no failure for " << option;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Missing value after " + option);
        }
    }
}

TEST(ClientCommandLine, DefaultPathPrefersTheWorkingDirectoryThenAppData) {
    TempDir dir;
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "appdata/MossGrid");
    TempDir::writeFile(dir / "appdata/MossGrid/client.toml", "");
    const std::string appData = (dir / "appdata").string();
    {
        // Nothing in the working directory: the file below APPDATA, whether
        // it exists or not.
        Surroundings here(dir / "work", appData);
        EXPECT_EQ(defaultClientConfigPath(), appData + "/MossGrid/client.toml");
        // Still in "work", with APPDATA now naming a directory that does not exist; the path under
        // it is returned anyway.
        Surroundings elsewhere(dir / "work", (dir / "nowhere").string());
        EXPECT_EQ(defaultClientConfigPath(), (dir / "nowhere/MossGrid/client.toml").string());
    }
    {
        Surroundings here(dir / "work", std::nullopt);
        // With no APPDATA and nothing in the working directory, the plain relative name is what
        // remains.
        EXPECT_EQ(defaultClientConfigPath(), "client.toml");
    }
    // Anything named client.toml in the working directory wins, a directory
    // included.
    for (bool asDirectory : {false, true}) {
        // A fresh directory in each round, so the file made in the first round is gone before the
        // directory case runs.
        TempDir work;
        if (asDirectory) {
            fs::create_directory(work / "client.toml");
        } else {
            TempDir::writeFile(work / "client.toml", "");
        }
        Surroundings here(work.path(), appData);
        EXPECT_EQ(defaultClientConfigPath(), "client.toml");
    }
}
