/*
 * Keeps the world clock as a count of days, with the fraction as the day phase. It covers the
 * configured start phase, advancing by dt over the day length, the time message for clients, and
 * storing the clock and paused flag in a TOML state file. loadWorldTime starts from the configured
 * phase and replaces it with the saved values only when persistence is on and the file loads.
 * saveWorldTime writes the text from worldTimeText, which loadWorldTime reads back.
 */
#include "server/simulation/WorldTime.h"

#include "server/state/StateFile.h"
#include "util/TomlText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace Mossgrid::Server {

namespace {

// 2^64: a clock at or beyond it has a day count that does not fit the message.
constexpr double dayCountBound = 18446744073709551616.0;

} // namespace

double worldTimeStart(double startTime) {
    if (!std::isfinite(startTime)) {
        return 0.0;
    }
    // fmod keeps the sign of startTime, so -0.25 comes out as -0.25 and is raised here to 0.75.
    double phase = std::fmod(startTime, 1.0);
    if (phase < 0.0) {
        phase += 1.0;
    }
    // A tiny negative start rounds up to a whole day: that is midnight.
    return phase < 1.0 ? phase : 0.0;
}

// A disabled or paused clock is returned unchanged. With dayLengthMinutes 10 the day is 600
// seconds, so dt = 60 adds 0.1 day.
double advanceWorldTime(double absoluteDays, const ServerConfig::TimeSection& time, double dt) {
    if (!time.enabled || time.paused) {
        return absoluteDays;
    }
    const double dayLength = 60.0 * time.dayLengthMinutes;
    return absoluteDays + (dayLength > 1.0 ? dt / dayLength : dt);
}

// floor, not truncation, keeps the day below for a negative clock: -0.5 with phase 0.25 gives
// -0.75.
double withDayPhase(double absoluteDays, double phase) {
    return std::floor(absoluteDays) + phase;
}

Net::TimeUpdate makeTimeUpdate(double absoluteDays, const ServerConfig::TimeSection& time) {
    Net::TimeUpdate update;
    // Clamps the whole-day count into uint64. A negative clock reports day 0, and one at or beyond
    // 2^64 reports the maximum, because converting such a double directly would be undefined.
    const double whole = std::floor(absoluteDays);
    if (whole >= dayCountBound) {
        update.day = std::numeric_limits<std::uint64_t>::max();
    } else if (whole > 0.0) {
        update.day = static_cast<std::uint64_t>(whole);
    } else {
        update.day = 0;
    }
    update.dayPhase = static_cast<float>(absoluteDays - whole);
    const double dayLength = 60.0 * time.dayLengthMinutes;
    // Uses the same one-second floor as advanceWorldTime.
    update.dayLengthSeconds = dayLength > 1.0 ? static_cast<float>(dayLength) : 1.0f;
    const double offset = std::isfinite(time.lunarPhaseOffset) ? time.lunarPhaseOffset : 0.0;
    // The lunar month is at least 1 day. For example, 12.5 days with an 8-day month and offset 0
    // gives moon 1.5625 and lunar phase 0.5625.
    const double moon = absoluteDays / std::max<std::int32_t>(1, time.lunarMonthDays) + offset;
    update.lunarPhase = static_cast<float>(moon - std::floor(moon));
    // The clock is reported as paused whenever it does not advance, including while time is
    // disabled.
    update.paused = !time.enabled || time.paused;
    return update;
}

std::string worldTimeText(const WorldTimeState& state) {
    return "[time]\nabsolute_days = " + Vennick::Toml::formatDouble(state.absoluteDays) +
           "\npaused = " + (state.paused ? "true" : "false") + "\n";
}

WorldTimeState loadWorldTime(const std::filesystem::path& worldData, const ServerConfig::TimeSection& time,
                             const Vennick::LoggerContext& log) {
    // Without persistence the configured start stands and the file is never read.
    WorldTimeState state{worldTimeStart(time.startTime), time.paused};
    if (!time.persist) {
        return state;
    }
    // The reader writes into these copies, which are applied only if the whole load succeeds. A
    // file that fails partway therefore leaves the configured start in place.
    double days = state.absoluteDays;
    bool paused = state.paused;
    try {
        const StateFile::LoadResult result =
            StateFile::load(worldData / worldTimeFileName, [&](const toml::table& root) {
                const toml::table* section = root.get_as<toml::table>("time");
                if (section == nullptr) {
                    return;
                }
                days = StateFile::readDouble(*section, "absolute_days", days);
                // Refused rather than clamped, because no day count could be given for such a
                // clock. The ValueError makes StateFile::load mark the file invalid and move it
                // aside.
                if (days >= dayCountBound) {
                    std::string where = "'absolute_days'";
                    if (const auto line = section->get("absolute_days")->source().begin.line; line != 0) {
                        where += " at line " + std::to_string(line);
                    }
                    throw StateFile::ValueError("out-of-range value for " + where);
                }
                paused = StateFile::readBool(*section, "paused", paused);
            });
        if (result.loaded()) {
            // A negative saved clock is clamped to 0. A file without a [time] section or key still
            // counts as loaded and keeps the start values.
            state.absoluteDays = days > 0.0 ? days : 0.0;
            state.paused = paused;
        } else if (result.invalid()) {
            log.log(Vennick::LogFailure, "cannot load persisted world time: " + result.message());
        }
    } catch (const std::exception& e) {
        log.log(Vennick::LogFailure, std::string("cannot load persisted world time: ") + e.what());
    }
    return state;
}

bool saveWorldTime(const std::filesystem::path& worldData, const WorldTimeState& state,
                   const Vennick::LoggerContext& log) {
    const StateFile::SaveResult result = StateFile::save(worldData / worldTimeFileName, worldTimeText(state));
    if (!result) {
        log.log(Vennick::LogFailure, "cannot persist world time: " + result.error);
    }
    return result.ok;
}

} // namespace Mossgrid::Server
