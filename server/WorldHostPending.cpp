// Stand-ins for the world host's operations whose simulations are not built
// yet: each does nothing or reports that nothing is available. Every body
// moves to its own source when its owner builds it.

#include "server/WorldHost.h"

#include "core/Player.h"
#include "core/World.h"

#include <utility>

namespace Mossgrid::Server {

// --- state files


// --- tick steps


} // namespace Mossgrid::Server
