/*
 * Tests the state-file loader, its typed readers and its saver. `load` parses a TOML file and
 * hands the root to the caller's reader. A file that is absent is reported as Missing without
 * calling the reader. A file that cannot be read or parsed, or whose values a reader rejects, is
 * renamed to "<name>.bad", or to the next free numbered name. Each typed reader returns the given
 * fallback for a key that is absent or of a form it does not take. `save` creates parent
 * directories, replaces the file whole and reports failures with the path in the error.
 */
#include "server/state/StateFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace StateFile = Mossgrid::Server::StateFile;
using Mossgrid::Test::TempDir;
using Status = StateFile::LoadResult::Status;

namespace {

// Loads `content` from a fresh file and hands its root to `read`.
StateFile::LoadResult loadText(const TempDir& dir, const std::string& content,
                               const std::function<void(const toml::table&)>& read) {
    // Every call writes over state.toml, so one TempDir can be loaded again with new text.
    TempDir::writeFile(dir / "state.toml", content);
    return StateFile::load(dir / "state.toml", read);
}

} // namespace

TEST(StateFile, MissingFileLoadsAsMissingWithoutCallingTheReader) {
    TempDir dir;
    bool called = false;
    const auto result = StateFile::load(dir / "state.toml", [&](const toml::table&) { called = true; });
    EXPECT_EQ(result.status, Status::Missing);
    EXPECT_FALSE(called);
    // An empty directory shows that a missing file is neither created nor given a ".bad" copy.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(StateFile, ReaderSeesTheParsedFile) {
    TempDir dir;
    double days = 0;
    std::vector<std::int32_t> xs;
    const auto result =
        loadText(dir, "[time]\nabsolute_days = 12\n\n[[plant]]\nx = -3\n\n[[plant]]\nx = 7.0\n",
                 [&](const toml::table& root) {
                     days = StateFile::readDouble(*root.get_as<toml::table>("time"), "absolute_days", 0.0);
                     for (const toml::node& plant : *root.get_as<toml::array>("plant")) {
                         // The second plant's 7.0 shows that readInt32 takes a float with no
                         // fraction.
                         xs.push_back(StateFile::readInt32(*plant.as_table(), "x", 0));
                     }
                 });
    EXPECT_TRUE(result.loaded());
    EXPECT_EQ(days, 12.0);
    EXPECT_EQ(xs, (std::vector<std::int32_t>{-3, 7}));
}

TEST(StateFile, UnparsableFileIsMovedAsideOnceAndNeverOverwritten) {
    TempDir dir;
    const auto path = dir / "state.toml";
    const std::string broken = "[time]\nabsolute_days = = 3\n";
    // The reader fails the test if it is reached: parse errors are reported before any reader
    // runs.
    const auto first = loadText(dir, broken, [](const toml::table&) { ADD_FAILURE() << "reader called"; });
    EXPECT_EQ(first.status, Status::Invalid);
    EXPECT_NE(first.error.find("line 2"), std::string::npos) << first.error;
    EXPECT_EQ(first.movedTo, dir / "state.toml.bad");
    EXPECT_NE(first.message().find("state.toml.bad"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(TempDir::readFile(dir / "state.toml.bad"), broken);

    // Once moved, the file is simply gone, and the next save starts afresh.
    EXPECT_EQ(StateFile::load(path, [](const toml::table&) {}).status, Status::Missing);
    // Saving to the freed path must leave the earlier ".bad" copy untouched.
    ASSERT_TRUE(StateFile::save(path, "ok = 1\n"));
    EXPECT_EQ(TempDir::readFile(dir / "state.toml.bad"), broken);

    // A second broken file does not replace the first copy.
    const auto second = loadText(dir, "x = [", [](const toml::table&) {});
    // "state.toml.bad" is already taken, so the second copy gets the suffix ".1" and the first
    // keeps its contents.
    EXPECT_EQ(second.movedTo, dir / "state.toml.bad.1");
    EXPECT_EQ(TempDir::readFile(dir / "state.toml.bad"), broken);
    EXPECT_EQ(TempDir::readFile(dir / "state.toml.bad.1"), "x = [");
}

TEST(StateFile, UnusableValuesMakeTheFileInvalid) {
    struct Case {
        const char* text;
        std::function<void(const toml::table&)> read;
    };
    const auto readDouble = [](const toml::table& t) { StateFile::readDouble(t, "v", 0.0); };
    const auto readInt32 = [](const toml::table& t) { StateFile::readInt32(t, "v", 0); };
    const auto readUnsigned = [](const toml::table& t) { StateFile::readUnsigned(t, "v", 0); };
    // Each text parses as valid TOML, so these are cases the reader rejects rather than the
    // parser; the error must name the key and its line.
    const Case cases[] = {
        {"v = inf", readDouble},
        {"v = -inf", readDouble},
        {"v = nan", readDouble},
        {"v = nan", readInt32},
        {"v = inf", readUnsigned},
        // Non-finite values in integer keys too.
        {"v = -inf", readInt32},
        {"v = -nan", readUnsigned},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // A fresh directory for each case keeps every bad copy at "state.toml.bad"; a shared one
        // would push later copies to ".bad.1" and the file read below would be wrong.
        TempDir dir;
        const auto result = loadText(dir, testCase.text, testCase.read);
        EXPECT_EQ(result.status, Status::Invalid);
        EXPECT_NE(result.error.find("'v' at line 1"), std::string::npos) << result.error;
        EXPECT_EQ(TempDir::readFile(dir / "state.toml.bad"), testCase.text);
    }
}

TEST(StateFile, ReadersAcceptTheirFormsAndFallBackOnOthers) {
    const toml::table t = toml::parse(R"(
int = 7
whole = 7.0
half = 7.5
yes = true
text = "7"
big = 3000000000
exact = 9007199254740992
inexact = 9007199254740993
wholeDouble = -9007199254740994
top = 9223372036854775807
negative = -1
maxFloat = 9.2233720368547748e18
huge = 1e30
twoTo63 = 9223372036854775808.0
hugeNegative = -9.3e18
)");
    EXPECT_EQ(StateFile::readDouble(t, "int", -1), 7.0);
    EXPECT_EQ(StateFile::readDouble(t, "half", -1), 7.5);
    // 9007199254740992 is 2^53 and is exact as a double, but 2^53+1 is not, so "inexact" falls
    // back. -9007199254740994 is even and exact, so it is taken.
    EXPECT_EQ(StateFile::readDouble(t, "exact", -1), 9007199254740992.0);
    EXPECT_EQ(StateFile::readDouble(t, "inexact", -1), -1);
    EXPECT_EQ(StateFile::readDouble(t, "wholeDouble", -1), -9007199254740994.0);
    // 2^63-1 has no exact double, so it falls back like "inexact".
    EXPECT_EQ(StateFile::readDouble(t, "top", -1), -1);
    EXPECT_EQ(StateFile::readDouble(t, "yes", -1), -1);
    EXPECT_EQ(StateFile::readDouble(t, "text", -1), -1);
    EXPECT_EQ(StateFile::readDouble(t, "absent", -1), -1);

    EXPECT_EQ(StateFile::readInt32(t, "int", -1), 7);
    EXPECT_EQ(StateFile::readInt32(t, "whole", -1), 7);
    // A boolean counts as an integer here, true giving 1; 7.5 has a fraction and falls back.
    EXPECT_EQ(StateFile::readInt32(t, "yes", -1), 1);
    EXPECT_EQ(StateFile::readInt32(t, "half", -1), -1);
    EXPECT_EQ(StateFile::readInt32(t, "text", -1), -1);
    // 3000000000 is above the int32 maximum of 2147483647; readInteger with bounds 0 to 5000000000
    // takes it.
    EXPECT_EQ(StateFile::readInt32(t, "big", -1), -1);
    EXPECT_EQ(StateFile::readInteger(t, "big", -1, 0, 5000000000), 3000000000);
    // Floats beyond any integer do not fit either.
    EXPECT_EQ(StateFile::readInt32(t, "huge", -1), -1);
    EXPECT_EQ(StateFile::readInt32(t, "hugeNegative", -1), -1);
    // -9.3e18 lies below the int64 minimum of about -9.22e18, so even the widest lower bound falls
    // back.
    EXPECT_EQ(StateFile::readInteger(t, "hugeNegative", -1, std::numeric_limits<std::int64_t>::min(), 0), -1);

    EXPECT_EQ(StateFile::readUnsigned(t, "int", 9), 7u);
    EXPECT_EQ(StateFile::readUnsigned(t, "negative", 9), 9u);
    // 9.2233720368547748e18 is the largest double below 2^63, exactly 2^63-1024, and is taken.
    // 2^63 itself falls back although a uint64 could hold it.
    EXPECT_EQ(StateFile::readUnsigned(t, "maxFloat", 9), 9223372036854774784u);
    EXPECT_EQ(StateFile::readUnsigned(t, "twoTo63", 9), 9u);
    EXPECT_EQ(StateFile::readUnsigned(t, "huge", 9), 9u);
    EXPECT_EQ(StateFile::readUnsigned(t, "absent", std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());

    EXPECT_TRUE(StateFile::readBool(t, "yes", false));
    EXPECT_TRUE(StateFile::readBool(t, "int", false));
    // With a false fallback, a float of 7.0 still gives false, so a float is not read as a
    // boolean; an integer 7 gives true.
    EXPECT_FALSE(StateFile::readBool(t, "whole", false));
    // With a true fallback, the string "7" is not read as false.
    EXPECT_TRUE(StateFile::readBool(t, "text", true));

    EXPECT_EQ(StateFile::readString(t, "text", "d"), "7");
    EXPECT_EQ(StateFile::readString(t, "int", "d"), "d");
}

TEST(StateFile, FilesThatCannotBeReadAreMovedAsideButOtherErrorsPassThrough) {
    TempDir dir;
    // A directory at the file's path makes reading fail; it is still moved aside, directory and
    // all, to "state.toml.bad".
    std::filesystem::create_directory(dir / "state.toml");
    const auto result = StateFile::load(dir / "state.toml", [](const toml::table&) {});
    EXPECT_EQ(result.status, Status::Invalid);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "state.toml.bad"));

    // An exception the reader throws by itself leaves load unchanged and is not turned into
    // Invalid, and the file stays where it is.
    EXPECT_THROW((void)loadText(dir, "a = 1", [](const toml::table&) { throw std::logic_error("owner"); }),
                 std::logic_error);
    EXPECT_TRUE(std::filesystem::exists(dir / "state.toml"));
}

TEST(StateFile, SaveCreatesDirectoriesAndReplacesTheFileWhole) {
    TempDir dir;
    const auto path = dir / "world-data/deeper/state.toml";
    // The two missing parent directories are created by the first save.
    ASSERT_TRUE(StateFile::save(path, "a = 1\n"));
    ASSERT_TRUE(StateFile::save(path, "b = 2\n"));
    EXPECT_EQ(TempDir::readFile(path), "b = 2\n");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

// Neither failure may leave a temporary file behind or change what was already on disk.
TEST(StateFile, SaveFailuresAreReported) {
    TempDir dir;
    TempDir::writeFile(dir / "blocker", "x");
    // "blocker" is a plain file, so a directory cannot be created under it, and the error names
    // it.
    const auto noDirectory = StateFile::save(dir / "blocker/state.toml", "a = 1\n");
    EXPECT_FALSE(noDirectory);
    EXPECT_NE(noDirectory.error.find("blocker"), std::string::npos) << noDirectory.error;

    // A directory in the file's place cannot be replaced; it stays as it was.
    TempDir::writeFile(dir / "state.toml/keep", "k");
    const auto occupied = StateFile::save(dir / "state.toml", "a = 1\n");
    EXPECT_FALSE(occupied);
    EXPECT_NE(occupied.error.find("state.toml"), std::string::npos) << occupied.error;
    EXPECT_EQ(TempDir::readFile(dir / "state.toml/keep"), "k");
    // Only "blocker" and the "state.toml" directory remain, so no temporary file was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}
