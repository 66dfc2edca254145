#include "client/app/Profiler.h"

namespace Mossgrid::Client {

namespace {

// Frames of the profiler's view are slices of this many per second: the
// flips run on the library's thread, so a stalled frame loop still leaves
// the listener answering.
constexpr std::uint32_t flipsPerSecond = 60;

} // namespace

Profiler::Profiler() {
    MicroProfileSetWebServerPort(profilerPort);
    MicroProfileOnThreadCreate("Main");
    MicroProfileSetEnableAllGroups(1);
    // The library opens its listener at the first flip; this one makes it
    // listen before the constructor returns.
    MicroProfileFlip(nullptr);
    MicroProfileStartAutoFlip(flipsPerSecond);
}

Profiler::~Profiler() {
    MicroProfileStopAutoFlip();
    MicroProfileShutdown();
}

std::uint32_t Profiler::listenerPort() {
    return MicroProfileWebServerPort();
}

} // namespace Mossgrid::Client
