#pragma once

// Lines about server data the client drops. A broken or hostile server can
// send such data without end, so each kind of drop is logged whole the first
// time; the drops of that kind in the next period are only counted and told
// in one line when it ends, and so on.

#include "util/Logger.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace Mossgrid::Client {

class DroppedDataLog {
public:
    // Seconds between two lines of one kind.
    static constexpr double period = 10.0;

    explicit DroppedDataLog(Vennick::LoggerContext log) : log(std::move(log)) {}

    // One drop at local time `now` (seconds). `kind` names the drops in the
    // line that counts them ("block updates outside the world"); `line`
    // writes the text of a drop logged whole.
    void dropped(const std::string& kind, double now, const Vennick::LogWriter& line);
    // Tells the counts whose period has ended.
    void flush(double now);

private:
    struct Kind {
        // Until then, drops of the kind are counted.
        double quietUntil = -std::numeric_limits<double>::infinity();
        std::uint64_t counted = 0;
    };

    void tellCount(const std::string& kind, Kind& state, double now);

    Vennick::LoggerContext log;
    std::map<std::string, Kind> kinds;
};

} // namespace Mossgrid::Client
