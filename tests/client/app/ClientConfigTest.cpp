/*
 * Tests ClientConfig against real files in temporary directories. Covered: the first-start file
 * written when none exists, player id generation, which value forms each key accepts, save and
 * load round trips, string quoting, failure messages, and keeping permissions and links on save.
 * The window size limit and resource path joining are also tested. Since every load without an id
 * generates a random one, the helpers copy the id from the loaded record or file into the expected
 * one before comparing. firstStartFile is a template whose placeholders are filled per run by
 * replaced.
 */
#include "client/app/ClientConfig.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using Mossgrid::Client::ClientConfig;
using Mossgrid::Test::TempDir;
namespace fs = std::filesystem;

namespace {

// "player-" and 32 lowercase hexadecimal digits.
bool isPlayerId(const std::string& text) {
    // 39 is the seven characters of "player-" plus 32 digits. The scan starts at 7, so only the
    // digits are checked, and upper-case letters fail.
    return text.size() == 39 && text.rfind("player-", 0) == 0 &&
           text.find_first_not_of("0123456789abcdef", 7) == std::string::npos;
}

// The first-start file, with the directory of the file for <DIR> and the
// player id for <ID>.
const std::string firstStartFile =
    R"(# MossGrid client configuration. Advanced settings may be edited manually.

[paths]
resources = "."
world_data = "<DIR>/world-data"
log_file = "<DIR>/client.log"

[network]
enabled = true
host = "127.0.0.1"
port = 7777
start_local_server = false
local_server_command = "mossgrid_server.exe"
connect_retry_count = 50
connect_retry_delay_ms = 100

[local_game]
survival_enabled = false

[agent]
bind_host = "127.0.0.1"
port = 7788
screenshot_dir = "agent-screens"
screenshot_interval_ms = 500

[window]
title = "MossGrid"
width = 0
height = 0
fullscreen = true
vsync = true
capture_cursor = true

[rendering]
visibility_radius_debug = 256
visibility_radius_release = 384
opengl_debug = false
fog_enabled = true
fog_start = 80
fog_end = 220

[audio]
enabled = true
master_volume = 0.65000000000000002
rain_volume = 0.80000000000000004
water_volume = 0.55000000000000004
effects_volume = 0.75

[world]
grid_item_size_xz = 24
grid_item_size_y = 1
size_xz_blocks = 1024
size_y_blocks = 512
bottom_y = 0
terrain_generator = "simplexNoise"

[player]
spawn_x = 0
spawn_y = 31.5
spawn_z = 0

[player.profile]
uuid = "<ID>"
name = "Player"
appearance_seed = 1
skin_tone = "medium"
hair_style = "short"
hair_color = "brown"
shirt_color = "blue"
pants_color = "dark_gray"
shoe_color = "brown"
face_style = "default"
accessory = "none"
emblem = "none"

[settings]
creative_mode = false
console_size = 30
collisions = true

[splash]
min_seconds = 3
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again, and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string idIn(const std::string& file) {
    const std::size_t at = file.find("uuid = \"player-");
    // The offset 8 skips uuid = and the opening quote, leaving the 39-character id. With no id the
    // result is empty, so the file comparison that uses it fails.
    return at == std::string::npos ? "" : file.substr(at + 8, 39);
}

ClientConfig withId(ClientConfig config, const std::string& id) {
    // Takes the record by value and returns the changed copy, so a fresh default record can be
    // passed straight in.
    config.player.profile.uuid = id;
    return config;
}

} // namespace

// Compares the written file byte for byte, after filling in the directory and the id read from
// that same file. Then it checks that the loaded record differs from the record's defaults only in
// network.enabled, the title, the two paths and the id.
TEST(ClientConfig, FirstStartWritesTheDefaultFileBesideWhichTheWorldAndLogGo) {
    TempDir dir;
    const fs::path path = dir / "MossGrid/client.toml"; // the directory does not exist yet
    const ClientConfig loaded = ClientConfig::load(path.string());

    const std::string file = TempDir::readFile(path);
    const std::string id = idIn(file);
    EXPECT_EQ(file, replaced(replaced(firstStartFile, "<DIR>", (dir / "MossGrid").string()), "<ID>", id));

    ClientConfig expected;
    expected.network.enabled = true;
    expected.window.title = "MossGrid";
    expected.paths.worldData = (dir / "MossGrid/world-data").string();
    expected.paths.logFile = (dir / "MossGrid/client.log").string();
    expected.player.profile.uuid = id;
    EXPECT_EQ(loaded, expected);
    // Loading it again reads it back as it is and leaves it alone.
    EXPECT_EQ(ClientConfig::load(path.string()), expected);
    EXPECT_EQ(TempDir::readFile(path), file);
}

TEST(ClientConfig, PlayerIdsAreFreshAndOfTheirForm) {
    const std::string first = Mossgrid::Client::generatePlayerId();
    EXPECT_EQ(first.size(), 39u);
    EXPECT_TRUE(isPlayerId(first)) << first;
    // Two calls must give different ids.
    EXPECT_NE(Mossgrid::Client::generatePlayerId(), first);
}

// Each case is a file and the change it makes to the default record. Accepted forms: a whole float
// for an integer (8080.0), 0 and 2 as booleans, true as the integer 1, and -2^53, which a double
// holds exactly. Refused forms keep the default. These include a fraction for an integer,
// 2147483648 for a 32-bit field, one more than 2^53 for a float, strings and arrays for numbers,
// nan, and a non-table where a section is expected.
TEST(ClientConfig, EachKeyKeepsItsDefaultUnlessItHoldsAValueOfAnAcceptedForm) {
    struct Case {
        const char* file;
        std::function<void(ClientConfig&)> change; // what differs from the record's defaults
    };
    const Case cases[] = {
        // Missing sections give the record's defaults, not the first-start values.
        {"", [](ClientConfig&) {}},
        {"[network]\nport = 8080.0\n[window]\nfullscreen = 0\n[audio]\nmaster_volume = 1\n",
         [](ClientConfig& c) {
             c.network.port = 8080;
             c.window.fullscreen = false;
             c.audio.masterVolume = 1.0;
         }},
        {"[settings]\ncreative_mode = 2\nconsole_size = true\n[splash]\nmin_seconds = -9007199254740992\n",
         [](ClientConfig& c) {
             c.settings.creativeMode = true;
             c.settings.consoleSize = 1;
             c.splash.minSeconds = -9007199254740992.0;
         }},
        // Values of a kind the key does not take.
        {"[window]\ntitle = 5\nwidth = 1.5\nheight = 2147483648\nvsync = \"no\"\ncapture_cursor = 0.0\n"
         "[audio]\nrain_volume = 9007199254740993\nwater_volume = \"loud\"\n"
         "[network]\nhost = [\"a\"]\nport = nan\nenabled = 1.0\n",
         [](ClientConfig&) {}},
        // Sections that are not tables, and unknown keys and sections.
        {"network = 5\nworld = \"big\"\n[paths]\nbogus = 1\n[bogus]\nport = 1\n[player]\nprofile = 3\n",
         [](ClientConfig&) {}},
        {"[rendering]\nvisibility_radius_release = -2147483648\n",
         [](ClientConfig& c) { c.rendering.visibilityRadiusRelease = -2147483648; }},
        // The client uses the float keys as floats: what is no finite float
        // keeps the default, whatever the key.
        {"[rendering]\nfog_start = inf\nfog_end = 3.5e38\n"
         "[audio]\nmaster_volume = nan\nrain_volume = -1e39\nwater_volume = 1e300\neffects_volume = -inf\n"
         "[player]\nspawn_x = nan\nspawn_y = 1e300\nspawn_z = -3.5e38\n[splash]\nmin_seconds = 1e39\n",
         [](ClientConfig&) {}},
        // Up to the largest float, and however small.
        {"[player]\nspawn_x = -3.4e38\nspawn_y = 1e-300\nspawn_z = 2.5\n[rendering]\nfog_end = 3.4e38\n",
         [](ClientConfig& c) {
             // -3.4e38 and 3.4e38 lie within float range, while 3.5e38 above is refused. 1e-300 is
             // accepted and kept as written, although as a float it would round to zero.
             c.player.spawnX = -3.4e38;
             c.player.spawnY = 1e-300;
             c.player.spawnZ = 2.5;
             c.rendering.fogEnd = 3.4e38;
         }},
        // The profile is the table inside [player]; a top-level one is unknown.
        {"[player.profile]\nname = \"Ann\"\nappearance_seed = 7\n[profile]\nname = \"Bob\"\n",
         [](ClientConfig& c) {
             // Only the dotted [player.profile] fills the profile. The top-level [profile] is
             // ignored, so the name stays Ann.
             c.player.profile.name = "Ann";
             c.player.profile.appearanceSeed = 7;
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.file);
        TempDir dir;
        const std::string path = (dir / "client.toml").string();
        TempDir::writeFile(path, testCase.file);
        const ClientConfig loaded = ClientConfig::load(path);
        // An empty file has no id, so the expected record takes the generated one from the loaded
        // record.
        ClientConfig expected = withId(ClientConfig(), loaded.player.profile.uuid);
        testCase.change(expected);
        EXPECT_EQ(loaded, expected);
    }
}

TEST(ClientConfig, AProfileWithoutAnIdGetsOneAndTheFileIsRewrittenAtOnce) {
    // No profile, an empty id, and a non-string id all count as having no id.
    for (const char* profile : {"", "[player.profile]\nuuid = \"\"\n", "[player.profile]\nuuid = 12\n"}) {
        SCOPED_TRACE(profile);
        TempDir dir;
        const std::string path = (dir / "client.toml").string();
        TempDir::writeFile(path,
                           "# my notes\n[window]\ntitle = \"Mine\"\nunknown = 1\n" + std::string(profile));
        const ClientConfig loaded = ClientConfig::load(path);
        EXPECT_TRUE(isPlayerId(loaded.player.profile.uuid));
        EXPECT_EQ(loaded.window.title, "Mine");

        ClientConfig expected = withId(ClientConfig(), loaded.player.profile.uuid);
        expected.window.title = "Mine";
        TempDir reference;
        ClientConfig::save((reference / "client.toml").string(), expected);
        // The file rewritten during load must equal a plain save of the same record, so the
        // comment line and the unknown key are gone.
        EXPECT_EQ(TempDir::readFile(path), TempDir::readFile(reference / "client.toml"));
    }
}

TEST(ClientConfig, SaveThenLoadGivesTheSameRecord) {
    // Values chosen to stress writing and reading back: quotes and backslashes, tab, newline, a
    // control byte, UTF-8 text, a negative port, the smallest 32-bit integer, a subnormal double,
    // 2^53+2, negative zero and 1/3.
    ClientConfig c;
    c.paths = {R"(C:\Games\Moss "Grid"\res)", "/tmp/world data", "log\\file.log"};
    c.network = {true, "::1", -1, true, R"("/opt/moss grid/mossgrid_server" --flag)", 0, 2147483647};
    c.localGame.survivalEnabled = true;
    c.agent = {"0.0.0.0", 1, "shots\tdir", -2147483647 - 1, true};
    c.window = {"Tab\there, line\nbreak, bell\x07, gr\xC3\xBC\xC3\x9F", 1280, 720, false, false, false};
    c.rendering = {1, 2, true, false, 0.1, -3e38};
    c.audio = {false, 0.65, 1e-310, 9007199254740994.0, -0.0};
    c.world = {8, 8, 64, 32, -16, "flatGrass"};
    c.player.profile = {"id",    "N\"a\\me", 0,       "dark",  "long", "red",
                        "green", "black",    "white", "smile", "hat",  "star"};
    c.player.spawnX = -12.25;
    c.player.spawnY = 1.0 / 3.0;
    c.player.spawnZ = 123456789.0;
    c.settings = {true, -5, false};
    c.splash.minSeconds = 0.0;

    TempDir dir;
    const std::string path = (dir / "client.toml").string();
    ClientConfig::save(path, c);
    const ClientConfig loaded = ClientConfig::load(path);
    EXPECT_EQ(loaded, c);

    // Saving over an existing file replaces it whole.
    ClientConfig::save(path, withId(ClientConfig(), "id"));
    EXPECT_EQ(ClientConfig::load(path), withId(ClientConfig(), "id"));
    // Exactly one entry in the directory means no temporary or backup file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ClientConfig, TheRemoteAgentOptInIsWrittenOnlyWhenSet) {
    TempDir dir;
    const std::string path = (dir / "client.toml").string();
    TempDir::writeFile(path, "[agent]\nallow_remote = true\n");
    EXPECT_TRUE(ClientConfig::load(path).agent.allowRemote);

    ClientConfig c = withId(ClientConfig(), "id");
    c.agent.allowRemote = true;
    ClientConfig::save(path, c);
    // When set, the key is written as the last line of [agent], right after screenshot_interval_ms
    // and before the blank line.
    EXPECT_NE(TempDir::readFile(path).find("screenshot_interval_ms = 500\nallow_remote = true\n\n[window]\n"),
              std::string::npos);
    EXPECT_EQ(ClientConfig::load(path), c);

    // Off, the file keeps its usual layout, without the key.
    c.agent.allowRemote = false;
    ClientConfig::save(path, c);
    // When the key is off, it is left out rather than written as false, and it still loads as
    // false.
    EXPECT_EQ(TempDir::readFile(path).find("allow_remote"), std::string::npos);
    EXPECT_FALSE(ClientConfig::load(path).agent.allowRemote);
}

// Only backslash and double quote are escaped, each with one backslash. For example, a backslash
// followed by a quote becomes four characters inside the quotes.
TEST(ClientConfig, StringsAreQuotedWithABackslashBeforeEachBackslashAndQuote) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {R"(C:\Games\)", R"("C:\\Games\\")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(\")", R"("\\\"")"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(Mossgrid::Client::quoteTomlString(testCase.text), testCase.quoted);
    }

    TempDir dir;
    const std::string path = (dir / "client.toml").string();
    ClientConfig c = withId(ClientConfig(), "id");
    c.paths.worldData = R"(C:\Users\"me"\world)";
    ClientConfig::save(path, c);
    // Checks the exact text in the file, then that loading restores the original path.
    EXPECT_NE(TempDir::readFile(path).find(R"(world_data = "C:\\Users\\\"me\"\\world")"), std::string::npos);
    EXPECT_EQ(ClientConfig::load(path).paths.worldData, c.paths.worldData);
}

TEST(ClientConfig, FailuresNameTheFile) {
    TempDir dir;
    const auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };

    const std::string broken = (dir / "broken.toml").string();
    TempDir::writeFile(broken, "[network\n");
    // A parse failure starts with the quoted path, followed by the parser's own text, which is not
    // checked.
    EXPECT_EQ(
        message([&] { ClientConfig::load(broken); }).rfind("Cannot parse config file '" + broken + "': ", 0),
        0u);
    // Opening a directory fails with the fixed read message.
    EXPECT_EQ(message([&] { ClientConfig::load(dir.path().string()); }),
              "Cannot parse config file '" + dir.path().string() + "': File could not be opened for reading");

    // The target is a directory: the replacement cannot be put in its place.
    fs::create_directory(dir / "taken.toml");
    const std::string taken = (dir / "taken.toml").string();
    EXPECT_EQ(message([&] { ClientConfig::save(taken, ClientConfig()); }),
              "Cannot write config file: " + taken);
    // The failed save must leave nothing inside the directory it could not replace.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "taken.toml"), fs::directory_iterator()), 0);

    // A directory on the way is a file: the file-system error comes through.
    TempDir::writeFile(dir / "file", "");
    // The parent path runs through a regular file, so directory creation throws the
    // filesystem_error itself.
    EXPECT_THROW(ClientConfig::createDefaultFile((dir / "file/client.toml").string()), fs::filesystem_error);
}

TEST(ClientConfig, SavingKeepsThePermissionBitsAndAnyLinkToTheFile) {
    TempDir dir;
    const fs::path real = dir / "private" / "client.toml";
    struct Case {
        const char* name;
        fs::path path;               // what is saved to
        std::vector<fs::path> links; // links that must stay links
    };
    fs::create_directory(dir / "private");
    fs::create_directory(dir / "links");
    fs::create_symlink("../private/client.toml", dir / "links" / "relative.toml");
    fs::create_symlink(dir / "links" / "relative.toml", dir / "chain.toml");
    const Case cases[] = {
        {"the file", real, {}},
        {"a relative link", dir / "links" / "relative.toml", {dir / "links" / "relative.toml"}},
        {"a chain of links", dir / "chain.toml", {dir / "chain.toml", dir / "links" / "relative.toml"}},
    };
    // Each case saves a different port (2, 3, 4), so the load proves that this save reached the
    // real file.
    std::int32_t port = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the real file and its owner-only permissions before each case.
        ClientConfig::save(real.string(), withId(ClientConfig(), "id"));
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);

        ClientConfig changed = withId(ClientConfig(), "id");
        changed.network.port = ++port;
        // Saving through a link writes the file it points to, possibly across two links and a
        // relative target.
        ClientConfig::save(c.path.string(), changed);

        EXPECT_EQ(ClientConfig::load(real.string()), changed);
        EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        for (const fs::path& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
        }
        // Only the file itself, no temporary file left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "private"), fs::directory_iterator()), 1);
    }

    // A link to a file that does not exist yet: the first start writes it there.
    fs::create_symlink(dir / "private" / "new.toml", dir / "dangling.toml");
    // Loading through a dangling link creates the first-start file at the link's target and keeps
    // the link itself.
    const ClientConfig created = ClientConfig::load((dir / "dangling.toml").string());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.toml"));
    EXPECT_EQ(ClientConfig::load((dir / "private" / "new.toml").string()), created);
}

TEST(ClientConfig, WindowSizesBeyondWhatTheWindowSystemTakesAreRefused) {
    struct Case {
        std::int32_t width, height;
        const char* error; // empty: accepted
    };
    // Each dimension may be at most 16384. Zero and negative values pass. When both are too large,
    // the width is reported first.
    const Case cases[] = {
        {0, 0, ""},
        {-5, 16384, ""},
        {16384, 1, ""},
        {16385, 720, "[window] width must be at most 16384 (configured: 16385)"},
        {1280, 40000, "[window] height must be at most 16384 (configured: 40000)"},
        {2147483647, 2147483647, "[window] width must be at most 16384 (configured: 2147483647)"},
    };
    for (const Case& c : cases) {
        ClientConfig::WindowSection window;
        window.width = c.width;
        window.height = c.height;
        std::string error;
        try {
            Mossgrid::Client::checkWindowSize(window);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.width << " x " << c.height;
    }
}

TEST(ClientConfig, ResourcePathsJoinTheConfiguredDirectory) {
    struct Case {
        const char* resources;
        const char* relative;
        const char* path;
    };
    // "." and an empty directory leave the relative path unchanged. A trailing slash is not
    // doubled. An absolute relative path replaces the directory, as std::filesystem joining does.
    const Case cases[] = {
        {".", "shaders", "shaders"},
        {"", "fonts", "fonts"},
        {"/opt/moss/resources", "shaders", "/opt/moss/resources/shaders"},
        {"resources/", "fonts", "resources/fonts"},
        {"resources", "/abs/fonts", "/abs/fonts"},
    };
    for (const Case& testCase : cases) {
        ClientConfig c;
        c.paths.resources = testCase.resources;
        EXPECT_EQ(Mossgrid::Client::resourcePath(c, testCase.relative), testCase.path) << testCase.resources;
    }
    // An empty path gives an empty string. Parts are joined with '/', and UTF-8 bytes come through
    // unchanged.
    EXPECT_EQ(Mossgrid::Client::pathToUtf8(fs::path()), "");
    EXPECT_EQ(Mossgrid::Client::pathToUtf8(fs::path("dir") / "gr\xC3\xBC\xC3\x9F.toml"),
              "dir/gr\xC3\xBC\xC3\x9F.toml");
}
