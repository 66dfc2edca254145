// The world host's first tick step: the active regions follow the players.

#include "server/host/WorldHost.h"

#include "core/Player.h"
#include "core/World.h"

#include <mutex>
#include <vector>

namespace Mossgrid::Server {

void WorldHost::updateActiveRegions() {
    std::vector<Gl::Point> players;
    {
        std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
        World* world = guardedWorld.world.get();
        if (world == nullptr) {
            return;
        }
        world->forEachObject([&players](DynamicObject* object) {
            if (const auto* player = dynamic_cast<const Player*>(object)) {
                players.push_back(player->position);
            }
        });
    }
    // The tracker is the main thread's alone: no need to hold the world.
    activeRegions.update(players, tickSeconds());
}

} // namespace Mossgrid::Server
