#pragma once

// The client's profiler: scoped blocks recorded by the microprofile library
// and its listener, which serves them over TCP (an HTTP viewer) on
// `profilerPort`. Blocks cost next to nothing while no Profiler exists.

#include <microprofile.h>

#include <cstdint>

namespace Mossgrid::Client {

inline constexpr std::uint32_t profilerPort = 28077;

// Starts the profiler's listener in the constructor and ends the library in
// the destructor; one exists for the life of the program. The listener and
// the frame flips run on the library's own thread. A taken port never fails
// the program: the library then moves on to one of the ports just above.
class Profiler {
public:
    Profiler();
    ~Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    // The port the listener took.
    static std::uint32_t listenerPort();
};

// Names the calling thread in the profiler's view for the rest of the
// enclosing scope; a thread that records blocks and then ends should hold
// one, so that the library can reuse its buffer.
class ProfiledThread {
public:
    explicit ProfiledThread(const char* name) { MicroProfileOnThreadCreate(name); }
    ~ProfiledThread() { MicroProfileOnThreadExit(); }
    ProfiledThread(const ProfiledThread&) = delete;
    ProfiledThread& operator=(const ProfiledThread&) = delete;
};

} // namespace Mossgrid::Client

#define MOSSGRID_PROFILE_CONCAT_INNER(a, b) a##b
#define MOSSGRID_PROFILE_CONCAT(a, b) MOSSGRID_PROFILE_CONCAT_INNER(a, b)

// Times the rest of the enclosing scope as the block `name` (a string
// literal, such as "draw").
#define MOSSGRID_PROFILE_BLOCK(name) MICROPROFILE_SCOPEI("Mossgrid", name, MP_AUTO)

// Names the calling thread `name` (a string literal) until the end of the
// enclosing scope.
#define MOSSGRID_PROFILE_THREAD(name)                                                                        \
    ::Mossgrid::Client::ProfiledThread MOSSGRID_PROFILE_CONCAT(mossgridProfiledThread, __LINE__)(name)
