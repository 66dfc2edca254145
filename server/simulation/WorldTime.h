#pragma once

#include "net/EnvironmentMessages.h"
#include "server/config/ServerConfig.h"
#include "util/Logger.h"

#include <filesystem>

namespace Mossgrid::Server {

// The world clock in days: whole days passed, the fraction the day phase
// (0 midnight, 0.25 sunrise, 0.5 noon, 0.75 sunset). These are the pieces of
// the world host's time keeping that need no world host.

// The state file's name in the world-data directory.
inline constexpr const char* worldTimeFileName = "world-time.toml";

// The configured start phase as a clock on day 0, in [0, 1). A start time
// that is not finite starts at midnight.
double worldTimeStart(double startTime);

// The clock after dt seconds: unchanged while time is disabled or paused; a
// day of one second or less (or not a number) counts as one second.
double advanceWorldTime(double absoluteDays, const ServerConfig::TimeSection& time, double dt);

// Whole days kept, the phase replaced (an administrator setting the time).
double withDayPhase(double absoluteDays, double phase);

// The time message for clients; `time.paused` is the host's flag.
Net::TimeUpdate makeTimeUpdate(double absoluteDays, const ServerConfig::TimeSection& time);

struct WorldTimeState {
    double absoluteDays = 0.0;
    bool paused = false;

    friend bool operator==(const WorldTimeState&, const WorldTimeState&) = default;
};

// The file's three lines.
std::string worldTimeText(const WorldTimeState& state);

// The clock at start: the start phase of `time`, then, when `time.persist`
// is on and the file exists in `worldData`, the saved clock (clamped to 0 or
// more) and paused flag. A file that cannot be used is logged at level 1 on
// `log`, moved aside (".bad") and ignored.
WorldTimeState loadWorldTime(const std::filesystem::path& worldData, const ServerConfig::TimeSection& time,
                             const Vennick::LoggerContext& log);

// Replaces the file in `worldData` (created when missing); a failure is
// logged at level 1 on `log` and returns false.
bool saveWorldTime(const std::filesystem::path& worldData, const WorldTimeState& state,
                   const Vennick::LoggerContext& log);

} // namespace Mossgrid::Server
