/*
 * Loads, saves and first creates the client's TOML configuration, and offers path and id helpers
 * around it. load makes the first-start file when the path is free, parses it and maps each key
 * onto ClientConfig through read, then rewrites the file when the profile has no id. save renders
 * the record through layout and Writer and replaces the file atomically. layout and read name the
 * same keys in the same sections, so a key added to one must be added to the other or it will not
 * survive a save and load.
 */
#include "client/app/ClientConfig.h"

#include "util/AtomicFile.h"
#include "util/TomlConfig.h"
#include "util/TomlText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>

namespace Mossgrid::Client {

namespace {

namespace fs = std::filesystem;

// The configuration's paths are UTF-8 text.
fs::path fromUtf8(const std::string& text) {
    // Building from a u8string makes the path take the bytes as UTF-8 instead of in the platform's
    // narrow encoding.
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Builds the file in the fixed layout: a section header, one line per key,
// and an empty line between sections.
class Writer {
public:
    // The newline goes before every header except the first, which gives one empty line between
    // sections and none at the top.
    void section(std::string_view name) {
        if (!m_text.empty()) {
            m_text += '\n';
        }
        m_text += '[';
        m_text += name;
        m_text += "]\n";
    }
    // Pass std::string values here: a string literal would convert to bool and pick the bool
    // overload instead.
    void key(std::string_view name, const std::string& value) { line(name, quoteTomlString(value)); }
    void key(std::string_view name, bool value) { line(name, value ? "true" : "false"); }
    void key(std::string_view name, std::int32_t value) { line(name, std::to_string(value)); }
    void key(std::string_view name, double value) { line(name, Vennick::Toml::formatDouble(value)); }

    // This is callable only on an rvalue and moves the buffer out, so it is the last call on a
    // Writer; the comment header goes before the first section.
    std::string text() && {
        return "# MossGrid client configuration. Advanced settings may be edited manually.\n\n" +
               std::move(m_text);
    }

private:
    void line(std::string_view name, const std::string& value) {
        m_text += name;
        m_text += " = ";
        m_text += value;
        m_text += '\n';
    }

    std::string m_text;
};

// Sections and keys come out in this fixed order on every save; allow_remote is written only when
// true, so default files never show it, while read accepts it either way.
std::string layout(const ClientConfig& c) {
    Writer w;
    w.section("paths");
    w.key("resources", c.paths.resources);
    w.key("world_data", c.paths.worldData);
    w.key("log_file", c.paths.logFile);

    w.section("network");
    w.key("enabled", c.network.enabled);
    w.key("host", c.network.host);
    w.key("port", c.network.port);
    w.key("start_local_server", c.network.startLocalServer);
    w.key("local_server_command", c.network.localServerCommand);
    w.key("connect_retry_count", c.network.connectRetryCount);
    w.key("connect_retry_delay_ms", c.network.connectRetryDelayMs);

    w.section("local_game");
    w.key("survival_enabled", c.localGame.survivalEnabled);

    w.section("agent");
    w.key("bind_host", c.agent.bindHost);
    w.key("port", c.agent.port);
    w.key("screenshot_dir", c.agent.screenshotDir);
    w.key("screenshot_interval_ms", c.agent.screenshotIntervalMs);
    if (c.agent.allowRemote) {
        w.key("allow_remote", true);
    }

    w.section("window");
    w.key("title", c.window.title);
    w.key("width", c.window.width);
    w.key("height", c.window.height);
    w.key("fullscreen", c.window.fullscreen);
    w.key("vsync", c.window.vsync);
    w.key("capture_cursor", c.window.captureCursor);

    w.section("rendering");
    w.key("visibility_radius_debug", c.rendering.visibilityRadiusDebug);
    w.key("visibility_radius_release", c.rendering.visibilityRadiusRelease);
    w.key("opengl_debug", c.rendering.openglDebug);
    w.key("fog_enabled", c.rendering.fogEnabled);
    w.key("fog_start", c.rendering.fogStart);
    w.key("fog_end", c.rendering.fogEnd);

    w.section("audio");
    w.key("enabled", c.audio.enabled);
    w.key("master_volume", c.audio.masterVolume);
    w.key("rain_volume", c.audio.rainVolume);
    w.key("water_volume", c.audio.waterVolume);
    w.key("effects_volume", c.audio.effectsVolume);

    w.section("world");
    w.key("grid_item_size_xz", c.world.gridItemSizeXz);
    w.key("grid_item_size_y", c.world.gridItemSizeY);
    w.key("size_xz_blocks", c.world.sizeXzBlocks);
    w.key("size_y_blocks", c.world.sizeYBlocks);
    w.key("bottom_y", c.world.bottomY);
    w.key("terrain_generator", c.world.terrainGenerator);

    w.section("player");
    w.key("spawn_x", c.player.spawnX);
    w.key("spawn_y", c.player.spawnY);
    w.key("spawn_z", c.player.spawnZ);

    const ClientConfig::ProfileSection& p = c.player.profile;
    w.section("player.profile");
    w.key("uuid", p.uuid);
    w.key("name", p.name);
    w.key("appearance_seed", p.appearanceSeed);
    w.key("skin_tone", p.skinTone);
    w.key("hair_style", p.hairStyle);
    w.key("hair_color", p.hairColor);
    w.key("shirt_color", p.shirtColor);
    w.key("pants_color", p.pantsColor);
    w.key("shoe_color", p.shoeColor);
    w.key("face_style", p.faceStyle);
    w.key("accessory", p.accessory);
    w.key("emblem", p.emblem);

    w.section("settings");
    w.key("creative_mode", c.settings.creativeMode);
    w.key("console_size", c.settings.consoleSize);
    w.key("collisions", c.settings.collisions);

    w.section("splash");
    w.key("min_seconds", c.splash.minSeconds);
    return std::move(w).text();
}

// Every float key goes through here. The client uses them as floats, so a
// value that is not finite as a float (infinite, not a number, or beyond the
// float range) keeps the field (its default) too.
void readFloat(const Vennick::Toml::Section& section, std::string_view key, double& field) {
    // Starting from the field's current value makes a missing or wrongly typed key keep it. The
    // test also rejects NaN, since every comparison with NaN is false, and it rejects infinity:
    // 1e39 is refused, while 3e38 is taken.
    double value = field;
    section.read(key, value);
    if (std::abs(value) <= std::numeric_limits<float>::max()) {
        field = value;
    }
}

// Each Section stands for one table of the parsed file; a key it lacks leaves the default that
// ClientConfig's constructor set.
void read(const toml::table& root, ClientConfig& c) {
    using Vennick::Toml::Section;

    const Section paths(root, "paths");
    paths.read("resources", c.paths.resources);
    paths.read("world_data", c.paths.worldData);
    paths.read("log_file", c.paths.logFile);

    const Section network(root, "network");
    network.read("enabled", c.network.enabled);
    network.read("host", c.network.host);
    network.read("port", c.network.port);
    network.read("start_local_server", c.network.startLocalServer);
    network.read("local_server_command", c.network.localServerCommand);
    network.read("connect_retry_count", c.network.connectRetryCount);
    network.read("connect_retry_delay_ms", c.network.connectRetryDelayMs);

    const Section localGame(root, "local_game");
    localGame.read("survival_enabled", c.localGame.survivalEnabled);

    const Section agent(root, "agent");
    agent.read("bind_host", c.agent.bindHost);
    agent.read("port", c.agent.port);
    agent.read("screenshot_dir", c.agent.screenshotDir);
    agent.read("screenshot_interval_ms", c.agent.screenshotIntervalMs);
    agent.read("allow_remote", c.agent.allowRemote);

    const Section window(root, "window");
    window.read("title", c.window.title);
    window.read("width", c.window.width);
    window.read("height", c.window.height);
    window.read("fullscreen", c.window.fullscreen);
    window.read("vsync", c.window.vsync);
    window.read("capture_cursor", c.window.captureCursor);

    const Section rendering(root, "rendering");
    rendering.read("visibility_radius_debug", c.rendering.visibilityRadiusDebug);
    rendering.read("visibility_radius_release", c.rendering.visibilityRadiusRelease);
    rendering.read("opengl_debug", c.rendering.openglDebug);
    rendering.read("fog_enabled", c.rendering.fogEnabled);
    readFloat(rendering, "fog_start", c.rendering.fogStart);
    readFloat(rendering, "fog_end", c.rendering.fogEnd);

    const Section audio(root, "audio");
    audio.read("enabled", c.audio.enabled);
    readFloat(audio, "master_volume", c.audio.masterVolume);
    readFloat(audio, "rain_volume", c.audio.rainVolume);
    readFloat(audio, "water_volume", c.audio.waterVolume);
    readFloat(audio, "effects_volume", c.audio.effectsVolume);

    const Section world(root, "world");
    world.read("grid_item_size_xz", c.world.gridItemSizeXz);
    world.read("grid_item_size_y", c.world.gridItemSizeY);
    world.read("size_xz_blocks", c.world.sizeXzBlocks);
    world.read("size_y_blocks", c.world.sizeYBlocks);
    world.read("bottom_y", c.world.bottomY);
    world.read("terrain_generator", c.world.terrainGenerator);

    const Section player(root, "player");
    readFloat(player, "spawn_x", c.player.spawnX);
    readFloat(player, "spawn_y", c.player.spawnY);
    readFloat(player, "spawn_z", c.player.spawnZ);

    ClientConfig::ProfileSection& p = c.player.profile;
    // The nested table [player.profile] is reached through the player section rather than from the
    // root.
    const Section profile = player.section("profile");
    profile.read("uuid", p.uuid);
    profile.read("name", p.name);
    profile.read("appearance_seed", p.appearanceSeed);
    profile.read("skin_tone", p.skinTone);
    profile.read("hair_style", p.hairStyle);
    profile.read("hair_color", p.hairColor);
    profile.read("shirt_color", p.shirtColor);
    profile.read("pants_color", p.pantsColor);
    profile.read("shoe_color", p.shoeColor);
    profile.read("face_style", p.faceStyle);
    profile.read("accessory", p.accessory);
    profile.read("emblem", p.emblem);

    const Section settings(root, "settings");
    settings.read("creative_mode", c.settings.creativeMode);
    settings.read("console_size", c.settings.consoleSize);
    settings.read("collisions", c.settings.collisions);

    const Section splash(root, "splash");
    readFloat(splash, "min_seconds", c.splash.minSeconds);
}

} // namespace

ClientConfig ClientConfig::load(const std::string& path) {
    std::error_code ec;
    // The file is created only when the check proves nothing is there; if the check itself fails,
    // no file is written and the parse below reports the problem.
    if (!fs::exists(fromUtf8(path), ec) && !ec) {
        createDefaultFile(path);
    }
    ClientConfig config;
    read(Vennick::Toml::parseConfigFile(path), config);
    // A new id is saved at once so the same id comes back on the next start; this rewrite drops
    // comments and unknown keys of a hand-edited file.
    if (config.player.profile.uuid.empty()) {
        config.player.profile.uuid = generatePlayerId();
        save(path, config);
    }
    return config;
}

void ClientConfig::save(const std::string& path, const ClientConfig& config) {
    const fs::path file = fromUtf8(path);
    if (const fs::path directory = file.parent_path(); !directory.empty()) {
        // This throws std::filesystem::filesystem_error on failure, before any file is touched.
        fs::create_directories(directory);
    }
    // The file holds the player's id, which servers take as the administrator
    // key: a file the user made private stays private, and one kept elsewhere
    // through a link stays there.
    Vennick::AtomicWriteOptions options;
    options.followLink = true;
    options.keepMode = true;
    if (!Vennick::writeFileAtomically(file, layout(config), options)) {
        throw std::runtime_error("Cannot write config file: " + path);
    }
}

// These defaults differ from the struct's own: the network is on and the title is set. For
// "cfg/client.toml" the world data goes to "cfg/world-data" and the log to "cfg/client.log"; a
// bare "client.toml" keeps the relative defaults.
void ClientConfig::createDefaultFile(const std::string& path) {
    ClientConfig config;
    config.network.enabled = true;
    config.window.title = "MossGrid";
    config.player.profile.uuid = generatePlayerId();
    if (const fs::path directory = fromUtf8(path).parent_path(); !directory.empty()) {
        config.paths.worldData = pathToUtf8(directory / "world-data");
        config.paths.logFile = pathToUtf8(directory / "client.log");
    }
    save(path, config);
}

// Only an upper limit is checked, so 0 and negative sizes pass. Width 20000 throws "[window] width
// must be at most 16384 (configured: 20000)"; the width is checked before the height.
void checkWindowSize(const ClientConfig::WindowSection& window) {
    for (const auto& [key, value] : {std::pair{"width", window.width}, std::pair{"height", window.height}}) {
        if (value > maxWindowSize) {
            throw std::runtime_error(std::string("[window] ") + key + " must be at most " +
                                     std::to_string(maxWindowSize) +
                                     " (configured: " + std::to_string(value) + ")");
        }
    }
}

// Two 64-bit draws, each padded to 16 hex digits by %016llx, give 7 + 32 = 39 characters plus the
// terminator, which exactly fills text[40].
std::string generatePlayerId() {
    std::random_device device;
    std::mt19937_64 engine(device());
    const unsigned long long first = engine();
    const unsigned long long second = engine();
    char text[40];
    std::snprintf(text, sizeof text, "player-%016llx%016llx", first, second);
    return text;
}

std::string quoteTomlString(std::string_view text) {
    return Vennick::Toml::quote(text);
}

// The UTF-8 bytes of the u8string are copied unchanged into an ordinary string.
std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// With base "res", "shaders/a.glsl" becomes "res/shaders/a.glsl"; an absolute `relative` replaces
// the base entirely, as std::filesystem's operator/ does.
std::string resourcePath(const ClientConfig& config, const std::string& relative) {
    const std::string& base = config.paths.resources;
    if (base.empty() || base == ".") {
        return relative;
    }
    return pathToUtf8(fromUtf8(base) / fromUtf8(relative));
}

} // namespace Mossgrid::Client
