// Cost of building the audio engine, which synthesises all six sounds and
// hands them to OpenAL; it happens at every game start and settings save.
// Runs on OpenAL's null output unless ALSOFT_DRIVERS says otherwise. Prints
// the median and the slowest run in wall time, and the median processor time
// of the calling thread (less disturbed by other work on the machine), for
// construction, the synthesis alone and destruction.

#include "client/audio/AudioEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace Mossgrid::Client;
using Clock = std::chrono::steady_clock;

namespace {

struct Timing {
    double medianMs;
    double maxMs;
    double medianCpuMs;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `work` alone; `after` runs untimed after each run.
Timing measure(
    int runs, const std::function<void()>& work, const std::function<void()>& after = [] {}) {
    work(); // warm-up: first use of the library and the allocator
    after();
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        work();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(threadCpuMs() - cpuStart);
        after();
    }
    return {median(wall), *std::max_element(wall.begin(), wall.end()), median(cpu)};
}

void print(const char* what, const Timing& t) {
    std::printf("%-34s %12.2f %12.2f %12.2f\n", what, t.medianMs, t.maxMs, t.medianCpuMs);
}

} // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    constexpr int runs = 31;
    const AudioSettings settings{true, 0.65f, 0.8f, 0.55f, 0.75f};

    // One engine at a time: each is destroyed, untimed, before the next.
    std::unique_ptr<AudioEngine> engine;
    bool active = false;
    const Timing construction = measure(
        runs,
        [&] {
            engine = std::make_unique<AudioEngine>(settings);
            active = engine->isEnabled();
        },
        [&] { engine.reset(); });
    const Timing destruction = measure(
        runs, [&] { engine.reset(); }, [&] { engine = std::make_unique<AudioEngine>(settings); });
    engine.reset();

    std::size_t samples = 0;
    const Timing synthesis = measure(runs, [&] {
        samples = 0;
        for (const auto& sound : AudioEngine::synthesizeAll()) {
            samples += sound.size();
        }
    });

    std::printf("\nAudio engine (%d runs, OpenAL %s; aim: construction within 50 ms)\n", runs,
                active ? "active" : "silent: no device");
    std::printf("%-34s %12s %12s %12s\n", "", "median ms", "max ms", "cpu ms");
    print("construct the engine", construction);
    print("  of which: synthesise the sounds", synthesis);
    print("destroy the engine", destruction);
    std::printf("(%zu samples synthesised per engine)\n", samples);
    return active ? 0 : 1;
}
