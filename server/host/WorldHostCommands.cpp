// Administrator commands: time, weather, the water cycle of the caller's
// region, positions and the player list. Only profiles listed in
// admin.playerUuids may run them; every answer but the unknown-player one is
// logged under "AdminCommand".

#include "server/host/AdminCommand.h"
#include "server/host/WorldHost.h"

#include "core/Player.h"
#include "core/World.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

namespace Mossgrid::Server {

namespace {

const char* const unknownCommandText =
    "Unknown command. Available: /time, /weather, /watercycle, /position, /teleport, /players.";
const char* const timeUsage = "Usage: /time status|set|pause|resume.";
const char* const timeSetUsage = "Usage: /time set sunrise|noon|sunset|midnight|<0..1>.";
const char* const weatherUsage = "Usage: /weather status|rain here [strength=0..1]|clear.";
const char* const rainUsage = "Usage: /weather rain here [strength=0..1].";
const char* const waterCycleUsage =
    "Usage: /watercycle status|vapor here set|add|remove <quantity>|condense here|reset here.";
const char* const teleportUsage = "Usage: /teleport self|<player-id> <x> <y> <z>.";
const char* const positionUnavailable = "Current player position is unavailable.";

// Upper bound for a region's vapor that the set and add forms of /watercycle vapor may produce.
constexpr double maximumRegionVapor = 1000000000.0;
// The largest finite float; teleport coordinates beyond it in magnitude are refused, so the cast
// to float stays finite.
constexpr double largestFloat = 3.4028234663852886e38;

struct NamedPhase {
    const char* word;
    double phase;
};
// Each named time of day maps to a fraction of a day; /time set checks these words before it tries
// to parse a number.
constexpr NamedPhase namedPhases[] = {{"midnight", 0.0}, {"sunrise", 0.25}, {"noon", 0.5}, {"sunset", 0.75}};

// Formats with a fixed number of decimals, rounding, so fixed(0.4567, 3) gives "0.457".
std::string fixed(double value, int digits) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(digits) << value;
    return out.str();
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

// Shows only x and z, so a region at x 3, z -2 reads "[3,-2]".
std::string regionText(const ActiveRegionPos& r) {
    // Built in steps: g++ 12 warns wrongly (-Wrestrict) on "literal" + temporary.
    std::string text = "[";
    text += std::to_string(r.x);
    text += ',';
    text += std::to_string(r.z);
    text += ']';
    return text;
}

// The whole-day part of the clock as a day count; a clock outside the range
// of a day count (never written by the clock itself) is pinned to it.
std::uint64_t dayNumber(double absoluteDays) {
    const double day = std::floor(absoluteDays);
    // The negated test also catches NaN, because every comparison with NaN is false; negatives and
    // NaN both give day 0, and 3.75 gives 3.
    if (!(day > 0.0)) {
        return 0;
    }
    // Values at or above 2^64 would overflow the cast, so they are pinned to the largest day
    // count.
    if (day >= 18446744073709551615.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(day);
}

} // namespace

// One command of one caller: the parsed commands and the result builder.
struct WorldHost::CommandRunner {
    WorldHost& host;
    std::uint32_t playerId;
    // Refers to the copy made in executeCommand, so a runner must not outlive that call.
    const PlayerProfile& profile;
    // The caller's raw text, slash included, as written to the log.
    const std::string& commandText;

    // Cuts the text to its first maximumResultBytes bytes and logs the answer.
    AdminCommandResult finish(bool success, std::string text) {
        // The text is cut before it is logged, so the log and the returned result always match.
        if (text.size() > maximumResultBytes) {
            text.resize(maximumResultBytes);
        }
        host.logger->log(success ? 2 : 1, "AdminCommand", [&](std::ostream& out) {
            out << "playerId=" << playerId << " uuid=" << escapeControlBytes(profile.uuid)
                << " name=" << escapeControlBytes(profile.name) << " command=" << quoteForLog(commandText)
                << " success=" << flag(success) << " result=" << quoteForLog(text);
        });
        return {success, std::move(text)};
    }
    AdminCommandResult ok(std::string text) { return finish(true, std::move(text)); }
    AdminCommandResult fail(std::string text) { return finish(false, std::move(text)); }

    // Expects at least one word; executeCommand returns before dispatch on an empty list. Position
    // and players accept no extra words, while the other commands check their own arguments. pos
    // and tp are aliases.
    AdminCommandResult dispatch(const std::vector<std::string>& words) {
        const std::string& name = words[0];
        const std::size_t n = words.size();
        if (name == "time") {
            return time(words);
        }
        if (name == "weather") {
            return weather(words);
        }
        if (name == "watercycle") {
            return waterCycle(words);
        }
        if ((name == "position" || name == "pos") && n == 1) {
            return position();
        }
        if (name == "teleport" || name == "tp") {
            return teleport(words);
        }
        if (name == "players" && n == 1) {
            return players();
        }
        return fail(unknownCommandText);
    }

    // Scans every object for a Player with the caller's id, holding the world lock during the
    // scan. A caller that already holds that lock would deadlock, since std::mutex is not
    // recursive. Returns nullopt when there is no world or no such player.
    std::optional<Gl::Point> callerPosition() {
        std::lock_guard<std::mutex> lock(host.guardedWorld.mutex);
        if (!host.guardedWorld.world) {
            return std::nullopt;
        }
        std::optional<Gl::Point> found;
        host.guardedWorld.world->forEachObject([&](DynamicObject* object) {
            const auto* player = dynamic_cast<const Player*>(object);
            if (player != nullptr && player->id == playerId) {
                found = player->position;
            }
        });
        return found;
    }

    // --- /time

    AdminCommandResult time(const std::vector<std::string>& words) {
        const std::size_t n = words.size();
        const std::string sub = n > 1 ? words[1] : std::string();
        if (n == 2 && sub == "status") {
            const double days = host.absoluteDays;
            // The day is the whole part of the clock and the phase is the fraction: an
            // absoluteDays of 12.25 reports day=12 phase=0.250.
            return ok("Time: day=" + std::to_string(dayNumber(days)) + " phase=" +
                      fixed(days - std::floor(days), 3) + " paused=" + flag(host.config.time.paused) +
                      " dayLengthMinutes=" + fixed(host.config.time.dayLengthMinutes, 2));
        }
        if (n == 2 && (sub == "pause" || sub == "resume")) {
            // Pause and resume change the live config; the time state is written only when time
            // persistence is on.
            host.config.time.paused = sub == "pause";
            if (host.config.time.persist) {
                host.saveTimeState();
            }
            return ok(host.config.time.paused ? "World time paused." : "World time resumed.");
        }
        if (n == 3 && sub == "set") {
            std::optional<double> phase;
            for (const NamedPhase& named : namedPhases) {
                if (words[2] == named.word) {
                    phase = named.phase;
                }
            }
            if (!phase) {
                phase = parseFiniteNumber(words[2]);
            }
            if (!phase) {
                return fail(timeSetUsage);
            }
            // A phase of 1.0 is refused, because it would mean the next day.
            if (*phase < 0.0 || *phase >= 1.0) {
                return fail("Time phase must be at least 0 and less than 1.");
            }
            // Keeps the current day and replaces only the phase, so setting 0.25 at 12.8 gives
            // 12.25, earlier in the same day.
            host.absoluteDays = std::floor(host.absoluteDays) + *phase;
            if (host.config.time.persist) {
                host.saveTimeState();
            }
            return ok("Time set to phase " + fixed(*phase, 3) + ".");
        }
        return fail(timeUsage);
    }

    // --- /weather

    AdminCommandResult weather(const std::vector<std::string>& words) {
        const std::size_t n = words.size();
        if (n == 2 && words[1] == "status") {
            return weatherStatus();
        }
        if (n == 2 && words[1] == "clear") {
            return weatherClear();
        }
        if (n >= 3 && n <= 5 && words[1] == "rain" && words[2] == "here") {
            return rainHere(words);
        }
        return fail(weatherUsage);
    }

    AdminCommandResult weatherStatus() {
        std::uint64_t raining = 0;
        // Starts at zero, so with no clouds the strongest rain reads 0.00.
        double strongest = 0.0;
        for (const RainCloud& cloud : host.clouds) {
            const double intensity = host.cloudRainIntensity(cloud);
            if (intensity > 0.0) {
                ++raining;
            }
            strongest = std::max(strongest, intensity);
        }
        return ok("Weather: clouds=" + std::to_string(host.clouds.size()) +
                  " raining=" + std::to_string(raining) + " strongestRain=" + fixed(strongest, 2) +
                  " windSpeed=" + fixed(host.windSpeed, 2) +
                  " windDirectionRadians=" + fixed(host.windDirection, 3) +
                  " atmosphericWater=" + fixed(host.waterCycle.totalVapor(), 0) +
                  " cloudWater=" + std::to_string(host.totalCloudWater()));
    }

    AdminCommandResult weatherClear() {
        const std::size_t removed = host.clouds.size();
        // Each cloud's water is returned before the list is cleared; clouds of every kind are
        // removed.
        for (const RainCloud& cloud : host.clouds) {
            host.returnCloudWater(cloud);
        }
        host.clouds.clear();
        // The spawn countdown restarts at the configured interval, and at least 1.
        host.cloudCheckCountdown = std::max(1, host.config.weather.cloudSpawnCheckSeconds);
        if (host.config.weather.persist) {
            host.saveWeatherState();
        }
        return ok("Weather cleared; removed " + std::to_string(removed) + " clouds.");
    }

    AdminCommandResult rainHere(const std::vector<std::string>& words) {
        const ServerConfig& config = host.config;
        if (!config.weather.enabled) {
            return fail("Weather simulation is disabled.");
        }
        const std::size_t n = words.size();
        double strength = 1.0;
        // Accepted forms are "rain here", "rain here 0.4", "rain here strength=0.4" and "rain here
        // strength 0.4". A lone "strength" with four words is itself parsed as the value and
        // fails.
        if (n >= 4) {
            const std::string& word = words[3];
            std::string value;
            const std::string prefix = "strength=";
            if (word.starts_with(prefix)) {
                value = word.substr(prefix.size());
            } else if (word == "strength") {
                value = n == 5 ? words[4] : word;
            } else if (n == 4) {
                value = word;
            } else {
                return fail(rainUsage);
            }
            const std::optional<double> parsed = parseFiniteNumber(value);
            if (!parsed) {
                return fail(rainUsage);
            }
            strength = *parsed;
        }
        // Without a strength word the strength stays 1.0, which passes this check.
        if (strength < 0.0 || strength > 1.0) {
            return fail("Rain strength must be between 0 and 1.");
        }
        // Every cloud goes into each weather update; one past its limit
        // would make a message that every client refuses.
        if (!host.hasRoomForCloud()) {
            return fail("Cloud limit reached: a weather update carries at most " +
                        std::to_string(Net::MaxWeatherClouds) + " clouds.");
        }
        // The caller's position is looked up only after the cloud limit has been checked.
        const std::optional<Gl::Point> at = callerPosition();
        if (!at) {
            return fail(positionUnavailable);
        }

        double threshold = config.weather.rainThreshold;
        // NaN becomes 0, and other thresholds are held between 0 and 0.99.
        threshold = std::isnan(threshold) ? 0.0 : std::clamp(threshold, 0.0, 0.99);
        RainCloud cloud;
        cloud.id = host.nextCloudId++;
        cloud.x = at->x;
        cloud.y = at->y;
        cloud.z = at->z;
        // The radius is the larger of the two configured radii, and at least 1.
        cloud.radius =
            std::max(1, std::max(config.weather.minimumCloudRadius, config.weather.maximumCloudRadius));
        // Maps the requested strength from 0..1 onto threshold..1. With a threshold of 0.3 and a
        // strength of 0.5 this gives 0.7 × 0.5 + 0.3 = 0.65, and a strength of 0 still gives the
        // threshold.
        cloud.strength = (1.0 - threshold) * strength + threshold;
        cloud.targetStrength = cloud.strength;
        // The cloud holds the configured maximum water, and at least 1.
        cloud.waterQuantity =
            static_cast<std::uint64_t>(std::max(1, config.waterCycle.maximumCloudWaterQuantity));
        cloud.adminControlled = true;
        host.clouds.push_back(cloud);
        if (config.weather.persist) {
            host.saveWeatherState();
        }
        return ok("Rain created at [" + fixed(cloud.x, 1) + ", " + fixed(cloud.z, 1) +
                  "] radius=" + fixed(cloud.radius, 1) + " strength=" + fixed(strength, 2) + " water=" +
                  std::to_string(cloud.waterQuantity) + " cloudId=" + std::to_string(cloud.id) + ".");
    }

    // --- /watercycle

    AdminCommandResult waterCycle(const std::vector<std::string>& words) {
        // Every subcommand, status included, needs the caller's position, so a caller missing from
        // the world is refused before the usage check.
        const std::optional<Gl::Point> at = callerPosition();
        if (!at) {
            return fail(positionUnavailable);
        }
        const ActiveRegionPos region = host.activeRegions.regionOf(*at);
        const std::size_t n = words.size();
        if (n == 2 && words[1] == "status") {
            return waterCycleStatus(region);
        }
        if (n == 5 && words[1] == "vapor" && words[2] == "here" &&
            (words[3] == "set" || words[3] == "add" || words[3] == "remove")) {
            return changeVapor(region, words[3], words[4]);
        }
        if (n == 3 && words[1] == "condense" && words[2] == "here") {
            return condenseHere(region);
        }
        if (n == 3 && words[1] == "reset" && words[2] == "here") {
            return resetHere(region);
        }
        return fail(waterCycleUsage);
    }

    // The vapor a region must hold to condense is the larger of the minimum cloud water and the
    // condensation threshold.
    double neededVapor() const {
        return std::max(static_cast<double>(host.config.waterCycle.minimumCloudWaterQuantity),
                        host.config.waterCycle.condensationThresholdQuantity);
    }

    AdminCommandResult waterCycleStatus(const ActiveRegionPos& region) {
        const double vapor = host.waterCycle.vaporAt(region);
        const double needed = neededVapor();
        // A needed amount of zero or less counts as full progress; otherwise the ratio is held
        // between 0 and 1.
        const double progress = needed <= 0.0 ? 1.0 : std::clamp(vapor / needed, 0.0, 1.0);
        // This count includes dissolving natural clouds, unlike the count that condenseHere checks
        // against the limit.
        const auto natural = std::count_if(host.clouds.begin(), host.clouds.end(),
                                           [](const RainCloud& c) { return c.isNatural(); });
        const WaterCycle& cycle = host.waterCycle;
        return ok("Water cycle: enabled=" + flag(host.config.waterCycle.enabled) +
                  " localRegion=" + regionText(region) + " localVapor=" + fixed(vapor, 0) + "/" +
                  fixed(needed, 0) + " progress=" + fixed(100.0 * progress, 1) + "%" +
                  " needed=" + fixed(std::max(0.0, needed - vapor), 0) +
                  " nextCheck=" + fixed(std::max(0.0, host.cloudCheckCountdown), 1) + "s" +
                  " naturalClouds=" + std::to_string(natural) + "/" +
                  std::to_string(host.config.waterCycle.maximumNaturalClouds) + " atmospheric=" +
                  fixed(cycle.totalVapor(), 1) + " cloudWater=" + std::to_string(host.totalCloudWater()) +
                  " sampled=" + std::to_string(cycle.samplesTaken()) +
                  " evaporated=" + std::to_string(cycle.evaporatedQuantity()) +
                  " transported=" + std::to_string(cycle.transportedQuantity()));
    }

    AdminCommandResult changeVapor(const ActiveRegionPos& region, const std::string& mode,
                                   const std::string& word) {
        const std::optional<double> parsed = parseFiniteNumber(word);
        if (!parsed || *parsed < 0.0 || *parsed > maximumRegionVapor) {
            return fail("Vapor quantity must be between 0 and 1000000000.");
        }
        const double quantity = *parsed;
        WaterCycle& cycle = host.waterCycle;
        const double before = cycle.vaporAt(region);
        // Set works through the difference: with 300 present, setting 100 removes 200.
        if (mode == "set") {
            if (quantity > before) {
                cycle.addVapor(region, quantity - before);
            } else {
                cycle.removeVapor(region, before - quantity);
            }
        } else if (mode == "add") {
            // Only add checks the resulting total; remove passes the requested quantity straight
            // to removeVapor.
            if (before + quantity > maximumRegionVapor) {
                return fail("Resulting regional vapor exceeds 1000000000.");
            }
            cycle.addVapor(region, quantity);
        } else {
            cycle.removeVapor(region, quantity);
        }
        // Vapor changes are saved under the weather persistence flag.
        if (host.config.weather.persist) {
            host.saveWeatherState();
        }
        return ok("Regional vapor " + mode + ": region=" + regionText(region) +
                  " before=" + fixed(before, 0) + " requested=" + fixed(quantity, 0) +
                  " after=" + fixed(cycle.vaporAt(region), 0) + ". Creative water-cycle override.");
    }

    AdminCommandResult condenseHere(const ActiveRegionPos& region) {
        if (!host.config.waterCycle.enabled) {
            return fail("Water cycle is disabled.");
        }
        const double vapor = host.waterCycle.vaporAt(region);
        const double needed = neededVapor();
        // With 500 needed and 320 present, the answer reports that 180 more is needed.
        if (needed > vapor) {
            return fail("Condensation requires " + fixed(needed, 0) + " vapor; region has " +
                        fixed(vapor, 0) + " and needs " + fixed(needed - vapor, 0) + ".");
        }
        // Dissolving natural clouds do not count toward the limit here.
        const auto natural = std::count_if(host.clouds.begin(), host.clouds.end(),
                                           [](const RainCloud& c) { return c.isNatural() && !c.dissolving; });
        if (natural >= host.config.waterCycle.maximumNaturalClouds) {
            return fail("Natural cloud limit has been reached.");
        }
        bool created = false;
        {
            // spawnRainCloud runs under the world lock, which is released before saving and
            // answering.
            std::lock_guard<std::mutex> lock(host.guardedWorld.mutex);
            if (host.guardedWorld.world) {
                created = host.spawnRainCloud(*host.guardedWorld.world, region);
            }
        }
        if (!created) {
            return fail("Cloud condensation failed.");
        }
        if (host.config.weather.persist) {
            host.saveWeatherState();
        }
        const RainCloud& cloud = host.clouds.back();
        return ok("Natural cloud condensed: cloudId=" + std::to_string(cloud.id) +
                  " region=" + regionText(region) + " water=" + std::to_string(cloud.waterQuantity) +
                  " remainingVapor=" + fixed(host.waterCycle.vaporAt(region), 0) + ".");
    }

    AdminCommandResult resetHere(const ActiveRegionPos& region) {
        WaterCycle& cycle = host.waterCycle;
        // Clears all of the region's vapor; the value returned by removeVapor is reported as
        // removedVapor.
        const double removed = cycle.removeVapor(region, cycle.vaporAt(region));
        std::uint64_t collapsed = 0;
        std::uint64_t returned = 0;
        std::vector<RainCloud> kept;
        kept.reserve(host.clouds.size());
        for (const RainCloud& cloud : host.clouds) {
            // Natural clouds whose position falls in the caller's region are collapsed and their
            // water returned. All other clouds are kept in their original order.
            if (cloud.isNatural() && host.activeRegions.regionOf(cloud.point()) == region) {
                ++collapsed;
                returned += cloud.waterQuantity;
                host.returnCloudWater(cloud);
            } else {
                kept.push_back(cloud);
            }
        }
        host.clouds = std::move(kept);
        if (host.config.weather.persist) {
            host.saveWeatherState();
        }
        return ok("Water-cycle region reset: region=" + regionText(region) +
                  " removedVapor=" + fixed(removed, 0) + " collapsedClouds=" + std::to_string(collapsed) +
                  " returnedCloudWater=" + std::to_string(returned) + " vaporAfter=" +
                  fixed(cycle.vaporAt(region), 0) + ". Administrator clouds were unchanged.");
    }

    // --- /position, /teleport, /players

    AdminCommandResult position() {
        const std::optional<Gl::Point> at = callerPosition();
        if (!at) {
            return fail(positionUnavailable);
        }
        return ok("Position: [" + fixed(at->x, 3) + ", " + fixed(at->y, 3) + ", " + fixed(at->z, 3) + "].");
    }

    AdminCommandResult teleport(const std::vector<std::string>& words) {
        if (words.size() != 5) {
            return fail(teleportUsage);
        }
        // The target is the caller when the word is "self"; otherwise it is parsed as a player id.
        std::uint32_t target = playerId;
        if (words[1] != "self") {
            const std::optional<std::uint32_t> id = parsePlayerId(words[1]);
            if (!id) {
                return fail(teleportUsage);
            }
            target = *id;
        }
        float coordinates[3] = {};
        for (int i = 0; i < 3; ++i) {
            const std::optional<double> value = parseFiniteNumber(words[2 + i]);
            // A magnitude such as 1e39 exceeds the float range and is refused.
            if (!value || std::fabs(*value) > largestFloat) {
                return fail("Teleport coordinates must be finite numbers.");
            }
            coordinates[i] = static_cast<float>(*value);
        }
        const Gl::Point destination{coordinates[0], coordinates[1], coordinates[2]};

        bool found = false;
        bool moved = false;
        {
            std::lock_guard<std::mutex> lock(host.guardedWorld.mutex);
            if (host.guardedWorld.world) {
                World& world = *host.guardedWorld.world;
                world.forEachObject([&](DynamicObject* object) {
                    auto* player = dynamic_cast<Player*>(object);
                    if (player == nullptr || player->id != target) {
                        return;
                    }
                    // found and moved are tracked apart, so a missing player and an out-of-bounds
                    // destination get different answers.
                    found = true;
                    // The player moves only if its box at the destination lies inside the world
                    // bounds; the speed is then zeroed.
                    if (player->getBox(destination).isInside(world.getBounds())) {
                        player->position = destination;
                        player->speed = Gl::Vector{};
                        moved = true;
                    }
                });
            }
        }
        if (!found) {
            return fail("Player " + std::to_string(target) + " is unavailable.");
        }
        if (!moved) {
            return fail("Teleport destination is outside the world limits.");
        }
        return ok("Teleported player " + std::to_string(target) + " to [" + fixed(destination.x, 2) + ", " +
                  fixed(destination.y, 2) + ", " + fixed(destination.z, 2) + "].");
    }

    AdminCommandResult players() {
        std::map<std::uint32_t, PlayerProfile> registered;
        {
            std::lock_guard<std::mutex> lock(host.registryMutex);
            // The registry is copied and its lock released before the world lock is taken, so this
            // command never holds both locks at once.
            registered = host.playerProfiles;
        }
        std::ostringstream text;
        // The count is the number of registered profiles, which may differ from the number of
        // lines listed, since a line is written only for each Player object in the world.
        text << "Players (" << registered.size() << "):";
        // Built and logged while the world is held, so the list is the world's at that moment.
        std::lock_guard<std::mutex> lock(host.guardedWorld.mutex);
        if (host.guardedWorld.world) {
            host.guardedWorld.world->forEachObject([&](DynamicObject* object) {
                const auto* player = dynamic_cast<const Player*>(object);
                if (player == nullptr) {
                    return;
                }
                const auto entry = registered.find(player->id);
                text << "\n"
                     << player->id << " " << (entry != registered.end() ? entry->second.name : "Unknown")
                     << " uuid=" << (entry != registered.end() ? entry->second.uuid : "unknown")
                     << " pos=" << player->position;
            });
        }
        return ok(text.str());
    }
};

AdminCommandResult WorldHost::executeCommand(std::uint32_t playerId, const std::string& text) {
    // The profile is copied under registryMutex, so no registry lock is held while the command
    // runs.
    PlayerProfile profile;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto entry = playerProfiles.find(playerId);
        if (entry == playerProfiles.end()) {
            // Returned without going through finish, so an unknown session is never logged.
            return {false, "Player session is unavailable."};
        }
        profile = entry->second;
    }
    CommandRunner runner{*this, playerId, profile, text};
    // Permission is checked before the length, so a non-administrator gets the permission answer
    // even for empty text.
    if (!config.admin.playerUuids.contains(profile.uuid)) {
        return runner.fail("Permission denied: this player is not a server administrator.");
    }
    if (text.empty() || text.size() > maximumCommandBytes) {
        return runner.fail("Invalid command length.");
    }
    std::string command = text;
    // Only one leading slash is removed; the remaining text is split into words by
    // splitCommandWords.
    if (command.front() == '/') {
        command.erase(0, 1);
    }
    const std::vector<std::string> words = splitCommandWords(command);
    if (words.empty()) {
        return runner.fail("Empty command.");
    }
    return runner.dispatch(words);
}

} // namespace Mossgrid::Server
