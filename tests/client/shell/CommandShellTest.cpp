/*
 * Tests the command shell, which is built over a fresh settings store, a guarded world, the world
 * catalog and a generator catalog. Its world-changed callback records whether the world mutex was
 * held at that moment. Each case runs command lines through execute with standard error captured.
 * It then compares what the recording printer received and the "settings cmd: " trace lines, and
 * reads the settings back afterwards. Other cases cover world actions with and without a world,
 * dropped output without a printer, path completion and its trace, and the free functions
 * parseCommandArgument and firstWord.
 */
#include "client/shell/CommandShell.h"

#include "core/GuardedWorld.h"
#include "core/Settings.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/WorldCatalog.h"
#include "tests/support/SmallWorld.h"
#include "tests/support/client/RecordingPrinter.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Mossgrid;
using Mossgrid::Test::RecordingPrinter;
using Strings = std::vector<std::string>;

// The "settings cmd: " trace lines of a captured standard error.
Strings optionTraces(const std::string& err) {
    Strings traces;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 only tests whether the line starts with the prefix, so a trace
        // that appears mid-line is not kept.
        if (line.rfind("settings cmd: ", 0) == 0) {
            traces.push_back(line);
        }
    }
    return traces;
}

// Keeps a count of each kind of listener call, so a test can tell a whole-world clear from
// individual grid item writes.
struct CountingListener : WorldListener {
    void worldCleared() override { ++cleared; }
    void gridItemChanged(const GridItemPos&) override { ++changed; }
    int cleared = 0;
    int changed = 0;
};

class CommandShellTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        // The printer keeps collecting across execute calls, so each case clears printer.entries
        // itself.
        shell->setPrinter(&printer);
    }

    // The store's items are process-wide: start every case from the defaults.
    void resetSettings() {
        settings->setString("collisions", "on");
        settings->setString("consoleSize", "30");
        settings->setString("creativeMode", "off");
    }

    // Runs one line with standard error captured; returns what was traced.
    std::string run(const std::string& line) {
        // Each capture is ended by GetCapturedStderr before the next one begins, and execute runs
        // entirely inside it.
        testing::internal::CaptureStderr();
        shell->execute(line);
        return testing::internal::GetCapturedStderr();
    }

    Strings complete(const std::string& path) {
        testing::internal::CaptureStderr();
        Strings candidates = shell->nodeAutoComplete(path);
        // Completion writes its own trace to standard error; it is captured here only to discard
        // it, so that only the candidates are compared.
        testing::internal::GetCapturedStderr();
        return candidates;
    }

    // Members are initialised in declaration order: settings, guarded, generators and worldChanges
    // all exist before the shell's initialiser uses them and installs the callback.
    std::unique_ptr<Settings> settings = Settings::create();
    GuardedWorld guarded;
    std::unique_ptr<TerrainGeneratorCatalog> generators = TerrainGeneratorCatalog::create();
    // Calls of the world-changed callback, with whether the world mutex was held.
    std::vector<bool> worldChanges;
    std::unique_ptr<CommandShell> shell =
        CommandShell::create(*settings, guarded, WorldCatalog::instance(), *generators, [this] {
            // Asked from another thread: the caller's own try_lock would be undefined.
            worldChanges.push_back(std::async(std::launch::async, [this] {
                                       // The other thread's try_lock fails while the shell holds
                                       // the mutex, so true is recorded. If the lock is free it is
                                       // taken and released at once, and false is recorded.
                                       if (!guarded.mutex.try_lock()) {
                                           return true;
                                       }
                                       guarded.mutex.unlock();
                                       return false;
                                   }).get());
        });
    RecordingPrinter printer;
};

// The default expected values after a line equal what resetSettings stores, so a case only names a
// setting it changes.
struct ShellCase {
    std::string line;
    Strings printed;
    Strings traces;
    std::string consoleSize = "30";
    std::string collisions = "on";
};

TEST_F(CommandShellTest, EverySyntaxFormPrintsItsResultAndTraces) {
    const std::string notFound = "Error: Command not found\n";
    const std::string fortyDigits(40, '9');
    // As the table shows, an assignment keeps only the first word after '=', so "40 50" stores 40.
    // It also keeps the leading digits, so "12abc" stores 12. 2147483648 is out of range while
    // -2147483648 is accepted, which matches a 32-bit signed range. Names are matched
    // case-sensitively and without trimming. A path that is not found under world traces each
    // remaining suffix, e.g. "generators.nope" then "nope".
    const std::vector<ShellCase> cases = {
        {"settings.consoleSize", {"30\n"}, {"settings cmd: consoleSize"}},
        {"settings.collisions", {"on\n"}, {"settings cmd: collisions"}},
        {"settings.creativeMode", {"off\n"}, {"settings cmd: creativeMode"}},
        {"settings.consoleSize=40", {}, {"settings cmd: consoleSize=40"}, "40"},
        {"settings.consoleSize = 40", {}, {"settings cmd: consoleSize = 40"}, "40"},
        {"settings.consoleSize=40 50", {}, {"settings cmd: consoleSize=40 50"}, "40"},
        {"settings.consoleSize=12abc", {}, {"settings cmd: consoleSize=12abc"}, "12"},
        {"settings.consoleSize=-5", {}, {"settings cmd: consoleSize=-5"}, "-5"},
        {"settings.collisions=off", {}, {"settings cmd: collisions=off"}, "30", "off"},
        {"settings.collisions=yes",
         {"Error: Cannot parse settings value 'yes'\n"},
         {"settings cmd: collisions=yes"}},
        {"settings.collisions=", {"Error: Cannot parse settings value ''\n"}, {"settings cmd: collisions="}},
        // A number setting given no digits or too many ends nothing but the command.
        {"settings.consoleSize=abc",
         {"Error: Cannot parse settings value 'abc'\n"},
         {"settings cmd: consoleSize=abc"}},
        {"settings.consoleSize=" + fortyDigits,
         {"Error: Settings value out of range '" + fortyDigits + "'\n"},
         {"settings cmd: consoleSize=" + fortyDigits}},
        {"settings.consoleSize=2147483648",
         {"Error: Settings value out of range '2147483648'\n"},
         {"settings cmd: consoleSize=2147483648"}},
        {"settings.consoleSize=-2147483648", {}, {"settings cmd: consoleSize=-2147483648"}, "-2147483648"},
        {"settings.foo", {notFound}, {"settings cmd: foo"}},
        {"settings. consoleSize", {notFound}, {"settings cmd:  consoleSize"}},
        {"settings.Collisions", {notFound}, {"settings cmd: Collisions"}},
        {"settings foo", {notFound}, {}},
        {"settings", {notFound}, {}},
        {"world", {notFound}, {}},
        {"world clear", {notFound}, {}},
        {"", {notFound}, {}},
        {"world.clear2", {notFound}, {"settings cmd: clear2"}},
        {"world.generators.nope", {notFound}, {"settings cmd: generators.nope", "settings cmd: nope"}},
        {"<ROOT>.settings.collisions", {notFound}, {"settings cmd: settings.collisions"}},
    };
    for (const ShellCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Assignment cases change the store, so each case restarts from the defaults that the
        // ShellCase values assume.
        resetSettings();
        printer.entries.clear();
        const std::string err = run(c.line);
        EXPECT_EQ(printer.entries, c.printed);
        EXPECT_EQ(optionTraces(err), c.traces);
        // Checked after every case, errors included, so a rejected value is shown to leave the
        // previous one in place.
        EXPECT_EQ(settings->getString("consoleSize"), c.consoleSize);
        EXPECT_EQ(settings->getString("collisions"), c.collisions);
    }
}

TEST_F(CommandShellTest, WorldActionsWithoutAWorldPrintAnError) {
    // Each literal is copied into a std::string, so SCOPED_TRACE and run get the same text.
    for (const std::string line :
         {"world.clear", "world.generators.flatGrass", "world.generators.simplexNoise"}) {
        SCOPED_TRACE(line);
        printer.entries.clear();
        run(line);
        EXPECT_EQ(printer.entries, Strings{"Error: No world is loaded\n"});
        // ASSERT ends the test when try_lock fails, so unlock only ever runs on a mutex this
        // thread took.
        ASSERT_TRUE(guarded.mutex.try_lock()) << "the world mutex stays held";
        guarded.mutex.unlock();
    }
    // Without a world, none of these lines reaches the world-changed callback.
    EXPECT_TRUE(worldChanges.empty());
}

TEST_F(CommandShellTest, WorldClearDeletesEveryGridItemAndTellsTheListener) {
    // The second line shows that world.clear ignores any assigned value.
    for (const std::string line : {"world.clear", "world.clear=ignored value"}) {
        SCOPED_TRACE(line);
        // Each iteration gets a fresh flat world. The listener is local to the iteration and is
        // detached before it goes out of scope.
        guarded.world = Mossgrid::Test::makeFlatWorld();
        CountingListener listener;
        guarded.world->setListener(&listener);
        printer.entries.clear();
        worldChanges.clear();
        run(line);
        EXPECT_TRUE(printer.entries.empty());
        EXPECT_EQ(listener.cleared, 1);
        // One entry equal to true means the callback ran once, while the shell held the world
        // mutex.
        EXPECT_EQ(worldChanges, std::vector<bool>{true}) << "told once, under the world mutex";
        EXPECT_EQ(guarded.world->getBlock({0, 0, 0}).type(), BlockType::Empty);
        EXPECT_EQ(guarded.world->getGridItem({0, 0, 0}), nullptr);
        guarded.world->setListener(nullptr);
    }
}

TEST_F(CommandShellTest, GeneratorWritesOverTheWorldWithoutClearingIt) {
    guarded.world = Mossgrid::Test::makeSmallWorld();
    // The rock sits at y 20, above the generated ground at y 0. Its survival shows that the
    // generator writes cells rather than clearing the world.
    guarded.world->setBlock(BlockData(BlockPos{3, 20, 3}, BlockType::Rock));
    CountingListener listener;
    guarded.world->setListener(&listener);
    run("world.generators.flatGrass");
    EXPECT_TRUE(printer.entries.empty());
    EXPECT_EQ(worldChanges, std::vector<bool>{true}) << "told once, under the world mutex";
    EXPECT_EQ(listener.cleared, 0);
    EXPECT_GT(listener.changed, 0);
    // The corners at -16 and 15 are both grass, so the flat layer spans the whole small world.
    EXPECT_EQ(guarded.world->getBlock({-16, 0, -16}).type(), BlockType::Grass);
    EXPECT_EQ(guarded.world->getBlock({15, 0, 15}).type(), BlockType::Grass);
    EXPECT_EQ(guarded.world->getBlock({3, 20, 3}).type(), BlockType::Rock);
    guarded.world->setListener(nullptr);
}

TEST_F(CommandShellTest, WithoutAPrinterOutputIsDropped) {
    // With a null printer, neither results nor errors reach the recording printer.
    shell->setPrinter(nullptr);
    run("settings.consoleSize");
    run("nothing");
    run("settings.collisions=yes");
    EXPECT_TRUE(printer.entries.empty());
}

TEST_F(CommandShellTest, CompletesThePrefixesOfTheTree) {
    // Candidates are whole paths in name order. A name without a trailing dot completes only to
    // itself, and its children need the dot, e.g. "settings" gives "settings" but "settings."
    // gives its three items. "<ROOT>" is not a completable path.
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"", {"settings", "world"}},
        {"se", {"settings"}},
        {"settings", {"settings"}},
        {"settings.", {"settings.collisions", "settings.consoleSize", "settings.creativeMode"}},
        {"settings.co", {"settings.collisions", "settings.consoleSize"}},
        {"settings.consoleSize", {"settings.consoleSize"}},
        {"world.", {"world.clear", "world.generators"}},
        {"world.g", {"world.generators"}},
        {"world.generators", {"world.generators"}},
        {"world.generators.", {"world.generators.flatGrass", "world.generators.simplexNoise"}},
        {"world.generators.s", {"world.generators.simplexNoise"}},
        {"x", {}},
        {"settings.x", {}},
        {"<ROOT>", {}},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(complete(path), expected);
    }
}

TEST_F(CommandShellTest, CompletionTracesEveryNodeItVisits) {
    // The expected trace has a rule line of 28 '=' and a "nodeAutoComplete at" line for each node
    // visited: the root, then settings and world. Blank lines follow each child, and the candidate
    // "settings" comes last.
    testing::internal::CaptureStderr();
    shell->nodeAutoComplete("se");
    const std::string rule(28, '=');
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              rule + "\nnodeAutoComplete at <ROOT>\n" +       //
                  rule + "\nnodeAutoComplete at settings\n" + //
                  rule + "\n\n\n" +                           //
                  rule + "\nnodeAutoComplete at world\n" +    //
                  rule + "\n\n\n" +                           //
                  "settings\n" + rule + "\n\n\n");
}

TEST(CommandArgument, ParsesNamesAndAssignments) {
    using Kind = CommandArgument::Kind;
    // The cases show that an assignment splits at the first '=': "a=b=c" has value "b=c". The name
    // is the first word before '='. The value is the first word after it, with blanks around '='
    // skipped. Text without '=' is a Name kept verbatim, blanks included.
    const struct {
        std::string text;
        Kind kind;
        std::string name;
        std::string value;
    } cases[] = {
        {"consoleSize", Kind::Name, "consoleSize", ""},
        {" name with blanks ", Kind::Name, " name with blanks ", ""},
        {"", Kind::Name, "", ""},
        {"consoleSize=40", Kind::Assignment, "consoleSize", "40"},
        {"consoleSize = 40", Kind::Assignment, "consoleSize", "40"},
        {"collisions=on off", Kind::Assignment, "collisions", "on"},
        {"a b=c", Kind::Assignment, "a", "c"},
        {"a=b=c", Kind::Assignment, "a", "b=c"},
        {"=5", Kind::Assignment, "", "5"},
        {"x=", Kind::Assignment, "x", ""},
        {"x=   ", Kind::Assignment, "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CommandArgument argument = parseCommandArgument(c.text);
        EXPECT_EQ(argument.kind, c.kind);
        EXPECT_EQ(argument.name, c.name);
        EXPECT_EQ(argument.value, c.value);
    }
}

TEST(FirstWord, SkipsLeadingSpacesAndStopsAtTheNext) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"   ", ""}, {"abc", "abc"}, {"  abc def", "abc"}, {"abc ", "abc"}, {"\tabc x", "\tabc"},
    };
    // Only spaces are skipped before and after the word, so a tab stays part of it: "\tabc x"
    // gives "\tabc".
    for (const auto& [text, word] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(firstWord(text), word);
    }
}

} // namespace
