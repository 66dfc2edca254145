// The world host's clock: the tick step, the time message and the
// "world-time.toml" state file.

#include "server/host/WorldHost.h"
#include "server/simulation/WorldTime.h"

#include <algorithm>

namespace Mossgrid::Server {

void WorldHost::updateTime() {
    const double dt = tickSeconds();
    absoluteDays = advanceWorldTime(absoluteDays, config.time, dt);
    // The countdown runs while the clock stands still too.
    if (config.time.persist) {
        timeSaveCountdown -= dt;
        if (timeSaveCountdown <= 0.0) {
            saveTimeState();
            timeSaveCountdown = std::max(1, config.time.saveIntervalSeconds);
        }
    }
}

Net::TimeUpdate WorldHost::createTimeUpdate() const {
    return makeTimeUpdate(absoluteDays, config.time);
}

void WorldHost::loadTimeState() {
    const WorldTimeState state =
        loadWorldTime(config.paths.worldData, config.time, Vennick::LoggerContext{logger.get(), "Time"});
    absoluteDays = state.absoluteDays;
    config.time.paused = state.paused;
}

void WorldHost::saveTimeState() {
    const std::filesystem::path worldData = config.paths.worldData;
    const WorldTimeState state{absoluteDays, config.time.paused};
    stateWriter.submit(worldData / worldTimeFileName,
                       [worldData, state, log = Vennick::LoggerContext{logger.get(), "Time"}] {
                           return saveWorldTime(worldData, state, log);
                       });
}

} // namespace Mossgrid::Server
