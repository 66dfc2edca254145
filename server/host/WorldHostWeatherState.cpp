// "weather-state.toml": the wind, the next cloud id, the vapour of every
// region that has some and every cloud, so that the weather and the
// atmosphere outlive a restart.

#include "server/host/WorldHost.h"

#include "server/state/StateFile.h"
#include "util/TomlText.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace Mossgrid::Server {

namespace {

// weatherStatePath places this name under the world data directory.
const char* const weatherStateFileName = "weather-state.toml";

// Doubles from here on round to an infinite float.
constexpr double floatOverflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;

// The rain rounds a radius to a 32-bit integer: one at or beyond this would
// not convert.
constexpr double radiusBound = 2147483647.5;

std::filesystem::path weatherStatePath(const ServerConfig& config) {
    return std::filesystem::path(config.paths.worldData) / weatherStateFileName;
}

// Writes a bool as a TOML boolean literal.
std::string flag(bool value) {
    return value ? "true" : "false";
}

// Staging record filled by readStoredWeather. The wind fields keep these defaults when the file
// has no [weather] table.
struct StoredWeather {
    std::uint64_t nextCloudId = 1;
    double windDirection = 0.0;
    double windSpeed = 0.0;
    double windSecondsRemaining = 0.0;
    std::vector<RegionVapor> vapor;
    std::vector<RainCloud> clouds;
    std::uint64_t droppedClouds = 0; // usable, but beyond what an update carries
};

// One [[cloud]] entry; false for an entry that is skipped.
bool readCloud(const toml::table& t, RainCloud& cloud) {
    using namespace StateFile;
    // An id or water quantity that is missing from the entry reads as 0, and the entry is then
    // skipped below.
    cloud.id = readUnsigned(t, "id", 0);
    cloud.waterQuantity = readUnsigned(t, "water_quantity", 0);
    const double x = readDouble(t, "x", 0.0);
    const double z = readDouble(t, "z", 0.0);
    cloud.radius = readDouble(t, "radius", 32.0);
    cloud.strength = readDouble(t, "strength", 0.1);
    // When no target is stored, the target strength defaults to the strength just read.
    cloud.targetStrength = readDouble(t, "target_strength", cloud.strength);
    cloud.strengthChangePerSecond = readDouble(t, "strength_change_per_second", 0.0);
    cloud.targetSecondsRemaining = readDouble(t, "target_seconds_remaining", 1.0);
    cloud.lifetimeSecondsRemaining = readDouble(t, "lifetime_seconds_remaining", 300.0);
    cloud.dissolving = readBool(t, "dissolving", false);
    cloud.adminControlled = readBool(t, "admin_controlled", false);
    // A radius this large throws, and loadWeatherState catches the error and aborts the whole
    // load. Other bad entries are only skipped. For example, a radius of 3e9 throws.
    if (cloud.radius >= radiusBound) {
        throw ValueError("radius " + Vennick::Toml::formatDouble(cloud.radius) + " of a cloud is too large");
    }
    // Skips an entry with id 0, no water, a coordinate that would round to an infinite float, or a
    // radius that is not positive. The negated comparison also rejects NaN.
    if (cloud.id == 0 || cloud.waterQuantity == 0 || std::abs(x) >= floatOverflow ||
        std::abs(z) >= floatOverflow || !(cloud.radius > 0.0)) {
        return false;
    }
    cloud.x = static_cast<float>(x);
    // Height is not stored, so it is always restored as 0.
    cloud.y = 0.0f;
    cloud.z = static_cast<float>(z);
    // Strengths are clamped only after reading. For example, a stored 1.7 becomes 1.
    cloud.strength = std::clamp(cloud.strength, 0.0, 1.0);
    cloud.targetStrength = std::clamp(cloud.targetStrength, 0.0, 1.0);
    return true;
}

void readStoredWeather(const toml::table& root, StoredWeather& stored) {
    using namespace StateFile;
    // Without a [weather] table, nextCloudId keeps the value the caller put in stored.
    if (const toml::table* weather = root["weather"].as_table()) {
        stored.nextCloudId = readUnsigned(*weather, "next_cloud_id", stored.nextCloudId);
        stored.windDirection = readDouble(*weather, "wind_direction", 0.0);
        stored.windSpeed = readDouble(*weather, "wind_speed", 0.0);
        stored.windSecondsRemaining = readDouble(*weather, "wind_seconds_remaining", 0.0);
    }
    if (const toml::array* atmosphere = root["atmosphere"].as_array()) {
        for (const toml::node& node : *atmosphere) {
            if (const toml::table* t = node.as_table()) {
                // Vapour entries are taken as read, and an entry that is not a table is ignored.
                stored.vapor.push_back({{readInt32(*t, "region_x", 0), readInt32(*t, "region_z", 0)},
                                        readDouble(*t, "vapor_quantity", 0.0)});
            }
        }
    }
    if (const toml::array* clouds = root["cloud"].as_array()) {
        for (const toml::node& node : *clouds) {
            const toml::table* t = node.as_table();
            RainCloud cloud;
            if (t == nullptr || !readCloud(*t, cloud)) {
                continue;
            }
            // The first clouds in file order are kept. Later ones are counted but dropped and do
            // not raise nextCloudId.
            if (stored.clouds.size() >= Net::MaxWeatherClouds) {
                ++stored.droppedClouds;
                continue;
            }
            stored.clouds.push_back(cloud);
            // Keeps new ids above every kept id. For example, a stored next id of 5 and a cloud
            // with id 9 give 10.
            stored.nextCloudId = std::max(stored.nextCloudId, cloud.id + 1);
        }
    }
}

} // namespace

// Builds the whole TOML text on the calling thread. The writer receives only this text, so the
// write does not read the host's live state. It writes the same keys that readCloud and
// readStoredWeather read.
void WorldHost::saveWeatherState() {
    using Vennick::Toml::formatDouble;
    std::string text;
    text += "[weather]\n";
    text += "next_cloud_id = " + std::to_string(nextCloudId) + "\n";
    text += "wind_direction = " + formatDouble(windDirection) + "\n";
    text += "wind_speed = " + formatDouble(windSpeed) + "\n";
    text += "wind_seconds_remaining = " + formatDouble(windSecondsRemaining) + "\n";
    // Only the regions that vaporRegions returns are written.
    for (const RegionVapor& region : waterCycle.vaporRegions()) {
        text += "\n[[atmosphere]]\n";
        text += "region_x = " + std::to_string(region.region.x) + "\n";
        text += "region_z = " + std::to_string(region.region.z) + "\n";
        text += "vapor_quantity = " + formatDouble(region.vapor) + "\n";
    }
    for (const RainCloud& cloud : clouds) {
        text += "\n[[cloud]]\n";
        text += "id = " + std::to_string(cloud.id) + "\n";
        text += "x = " + formatDouble(cloud.x) + "\n";
        text += "z = " + formatDouble(cloud.z) + "\n";
        text += "radius = " + formatDouble(cloud.radius) + "\n";
        text += "strength = " + formatDouble(cloud.strength) + "\n";
        text += "target_strength = " + formatDouble(cloud.targetStrength) + "\n";
        text += "strength_change_per_second = " + formatDouble(cloud.strengthChangePerSecond) + "\n";
        text += "target_seconds_remaining = " + formatDouble(cloud.targetSecondsRemaining) + "\n";
        text += "lifetime_seconds_remaining = " + formatDouble(cloud.lifetimeSecondsRemaining) + "\n";
        text += "water_quantity = " + std::to_string(cloud.waterQuantity) + "\n";
        text += "dissolving = " + flag(cloud.dissolving) + "\n";
        text += "admin_controlled = " + flag(cloud.adminControlled) + "\n";
    }

    const std::filesystem::path path = weatherStatePath(config);
    // The log pointer is captured. A failed save logs at level 1, and the ok flag is returned to
    // the writer.
    stateWriter.submit(path, [path, text = std::move(text), log = logger.get()] {
        const StateFile::SaveResult saved = StateFile::save(path, text);
        if (!saved) {
            log->log(1, "Weather",
                     [&saved](std::ostream& out) { out << "cannot persist weather: " << saved.error; });
        }
        return saved.ok;
    });
}

// Does nothing when weather persistence is switched off.
void WorldHost::loadWeatherState() {
    if (!config.weather.persist) {
        return;
    }
    const auto fail = [this](const std::string& error) {
        logger->log(1, "Weather",
                    [&error](std::ostream& out) { out << "cannot load persisted weather: " << error; });
    };

    // Collected first and applied only when the whole file could be read: a
    // broken file leaves the weather as constructed.
    StoredWeather stored;
    // Seeded with the current id, so a file without next_cloud_id keeps it.
    stored.nextCloudId = nextCloudId;
    try {
        const StateFile::LoadResult result =
            StateFile::load(weatherStatePath(config),
                            [&stored](const toml::table& root) { readStoredWeather(root, stored); });
        // An invalid file is logged. A result that is neither invalid nor loaded returns without
        // logging or changing anything.
        if (result.invalid()) {
            fail(result.message());
            return;
        }
        if (!result.loaded()) {
            return;
        }
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }

    // An id of 0 would be given to the next cloud, and a later load refuses it.
    nextCloudId = std::max<std::uint64_t>(stored.nextCloudId, 1);
    // A stored remaining time of 0 makes updateRainClouds draw a new wind on its first tick.
    windDirection = stored.windDirection;
    windSpeed = stored.windSpeed;
    windSecondsRemaining = stored.windSecondsRemaining;
    for (const RegionVapor& region : stored.vapor) {
        waterCycle.restoreRegion(region);
    }
    // Stored clouds are appended after any clouds already present; they do not replace them.
    clouds.insert(clouds.end(), stored.clouds.begin(), stored.clouds.end());
    if (stored.droppedClouds > 0) {
        logger->log(1, "Weather", [&stored](std::ostream& out) {
            out << "dropped " << stored.droppedClouds << " stored clouds beyond the " << Net::MaxWeatherClouds
                << " that a weather update carries";
        });
    }
}

} // namespace Mossgrid::Server
