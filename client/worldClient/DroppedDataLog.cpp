/*
 * Limits failure lines per kind of drop. `dropped` logs the first drop of a kind whole and opens a
 * quiet period, drops inside that period are only counted, and `tellCount` logs the count once the
 * period has passed.
 */
#include "client/worldClient/DroppedDataLog.h"

namespace Mossgrid::Client {

void DroppedDataLog::dropped(const std::string& kind, double now, const Vennick::LogWriter& line) {
    Kind& state = kinds[kind];
    // Worked example with a period of 10: drops at 0, 3, 5 and 11 s. The drop at 0 is logged whole
    // and quiet lasts until 10. The drops at 3 and 5 are counted. At 11 the line "2 more" is told,
    // quiet then lasts until 21, and the drop at 11 is counted.
    tellCount(kind, state, now);
    if (now < state.quietUntil) {
        ++state.counted;
        return;
    }
    log.log(Vennick::LogFailure, line);
    state.quietUntil = now + period;
}

void DroppedDataLog::flush(double now) {
    for (auto& [kind, state] : kinds) {
        tellCount(kind, state, now);
    }
}

void DroppedDataLog::tellCount(const std::string& kind, Kind& state, double now) {
    if (state.counted == 0 || now < state.quietUntil) {
        return;
    }
    log.log(Vennick::LogFailure, [&](std::ostream& out) {
        out << "dropped " << state.counted << " more " << kind << " from the server (one line of them every "
            << period << " s at most)";
    });
    state.counted = 0;
    state.quietUntil = now + period;
}

} // namespace Mossgrid::Client
