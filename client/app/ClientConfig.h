#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Mossgrid::Client {

// Every setting of the client, one member record per section of
// "client.toml", each field named after its key. The constructor sets the
// defaults that a missing key keeps.
struct ClientConfig {
    struct PathsSection {
        std::string resources = ".";
        std::string worldData = "world-data";
        std::string logFile = "client.log";

        bool operator==(const PathsSection&) const = default;
    };
    struct NetworkSection {
        bool enabled = false;
        std::string host = "127.0.0.1";
        std::int32_t port = 7777;
        bool startLocalServer = false;
        // A bare program name is looked for beside the client first (see
        // LocalServerProcess).
        std::string localServerCommand = "mossgrid_server.exe";
        std::int32_t connectRetryCount = 50;
        std::int32_t connectRetryDelayMs = 100;

        bool operator==(const NetworkSection&) const = default;
    };
    struct LocalGameSection {
        bool survivalEnabled = false;

        bool operator==(const LocalGameSection&) const = default;
    };
    struct AgentSection {
        std::string bindHost = "127.0.0.1";
        std::int32_t port = 7788;
        std::string screenshotDir = "agent-screens";
        std::int32_t screenshotIntervalMs = 500;
        // Listening on an address that is not a loopback one: whoever reaches
        // the port drives the player. Written to the file only when set.
        bool allowRemote = false;

        bool operator==(const AgentSection&) const = default;
    };
    struct WindowSection {
        std::string title = "My Quarry";
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool fullscreen = true;
        bool vsync = true;
        bool captureCursor = true;

        bool operator==(const WindowSection&) const = default;
    };
    struct RenderingSection {
        std::int32_t visibilityRadiusDebug = 256;
        std::int32_t visibilityRadiusRelease = 384;
        bool openglDebug = false;
        bool fogEnabled = true;
        double fogStart = 80.0;
        double fogEnd = 220.0;

        bool operator==(const RenderingSection&) const = default;
    };
    struct AudioSection {
        bool enabled = true;
        double masterVolume = 0.65;
        double rainVolume = 0.8;
        double waterVolume = 0.55;
        double effectsVolume = 0.75;

        bool operator==(const AudioSection&) const = default;
    };
    struct WorldSection {
        std::int32_t gridItemSizeXz = 24;
        std::int32_t gridItemSizeY = 1;
        std::int32_t sizeXzBlocks = 1024;
        std::int32_t sizeYBlocks = 512;
        std::int32_t bottomY = 0;
        std::string terrainGenerator = "simplexNoise";

        bool operator==(const WorldSection&) const = default;
    };
    // The profile strings are kept as read; the game start turns them into
    // appearance codes.
    struct ProfileSection {
        std::string uuid;
        std::string name = "Player";
        std::int32_t appearanceSeed = 1;
        std::string skinTone = "medium";
        std::string hairStyle = "short";
        std::string hairColor = "brown";
        std::string shirtColor = "blue";
        std::string pantsColor = "dark_gray";
        std::string shoeColor = "brown";
        std::string faceStyle = "default";
        std::string accessory = "none";
        std::string emblem = "none";

        bool operator==(const ProfileSection&) const = default;
    };
    struct PlayerSection {
        ProfileSection profile;
        double spawnX = 0.0;
        double spawnY = 31.5;
        double spawnZ = 0.0;

        bool operator==(const PlayerSection&) const = default;
    };
    struct SettingsSection {
        bool creativeMode = false;
        std::int32_t consoleSize = 30;
        bool collisions = true;

        bool operator==(const SettingsSection&) const = default;
    };
    struct SplashSection {
        double minSeconds = 3.0;

        bool operator==(const SplashSection&) const = default;
    };

    PathsSection paths;
    NetworkSection network;
    LocalGameSection localGame;
    AgentSection agent;
    WindowSection window;
    RenderingSection rendering;
    AudioSection audio;
    WorldSection world;
    PlayerSection player;
    SettingsSection settings;
    SplashSection splash;

    bool operator==(const ClientConfig&) const = default;

    // Reads the file at `path` (UTF-8), first writing the first-start file
    // there when nothing exists at the path. Each key keeps its default when
    // it is missing or holds a value of a kind it does not take; unknown keys
    // are ignored; a float key whose value is not a finite float (infinite,
    // not a number, or beyond the float range) keeps its default. A profile
    // without an id gets a new one and the file is rewritten at once. Throws
    // std::runtime_error "Cannot parse config file '<path>': <description>"
    // when the file cannot be read or parsed, and whatever `save` throws.
    static ClientConfig load(const std::string& path);

    // Writes the whole record to `path` in the fixed layout, replacing the
    // file whole (temporary file, flush, rename) so that a crash never leaves
    // a short file; missing directories are created first. The file keeps its
    // permission bits, and where `path` is a symbolic link the file it leads
    // to is replaced and the link kept. Comments, unknown
    // keys and the order of a hand-edited file are not kept. Throws
    // std::runtime_error "Cannot write config file: <path>" when the file
    // cannot be written and std::filesystem::filesystem_error when a
    // directory cannot be created.
    static void save(const std::string& path, const ClientConfig& config);

    // Writes the first-start file: the defaults with the network enabled, the
    // title "MossGrid", a new player id, and the world directory and log
    // beside the file when the path has a directory.
    static void createDefaultFile(const std::string& path);
};

// The largest [window] width or height: the window system and the
// framebuffers of the GL take no larger one.
inline constexpr std::int32_t maxWindowSize = 16384;

// Throws std::runtime_error naming the key when [window] width or height is
// above maxWindowSize (0 and below stand for the screen's size).
void checkWindowSize(const ClientConfig::WindowSection& window);

// "player-" and 32 lowercase hexadecimal digits from a freshly seeded
// generator.
std::string generatePlayerId();

// `text` as a TOML basic string with its quotes: a backslash before each
// backslash and double quote. Control characters become escapes and bytes
// that are not UTF-8 become U+FFFD, so that the file always parses again.
std::string quoteTomlString(std::string_view text);

// The path's text as UTF-8.
std::string pathToUtf8(const std::filesystem::path& path);

// The path of a file below the configured resources directory, as UTF-8:
// `relative` unchanged when the directory is empty or ".".
std::string resourcePath(const ClientConfig& config, const std::string& relative);

} // namespace Mossgrid::Client
