// The player and plant state files of the world host: loading at
// construction and world opening, saving at leaves, autosave and stop, and
// restoring a returning player.

#include "server/host/WorldHost.h"

#include "core/Player.h"
#include "core/World.h"
#include "server/state/StateFile.h"
#include "util/TomlText.h"

#include <exception>
#include <map>

namespace Mossgrid::Server {

namespace {

// Both autosave countdowns in updatePersistence restart at this many seconds of tick time after
// they fire, so each state file is written by the autosave about every 30 simulated seconds.
constexpr double autosaveIntervalSeconds = 30.0;

// The minimum corner of the block as a float point, e.g. (3, -2, 7) becomes (3.0, -2.0, 7.0), so a
// stored block position can be tested against the world's bounds box.
Gl::Point cornerOf(const BlockPos& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// With no logger the failure text is dropped; nothing here throws, so callers can use it inside
// their catch blocks.
void logFailure(Vennick::Logger* logger, const char* tag, const std::string& text) {
    if (logger != nullptr) {
        logger->log(Vennick::LogFailure, tag, [&text](std::ostream& out) { out << text; });
    }
}

} // namespace

// The map is replaced only after load returns. A load that throws leaves the previous playerStates
// in place and is only logged.
void WorldHost::loadPlayerStates() {
    try {
        PlayerStateMap loaded = playerStateStore.load();
        playerStates = std::move(loaded);
    } catch (const std::exception& e) {
        logFailure(logger.get(), "PlayerState",
                   std::string("cannot load persisted player state: ") + e.what());
    }
}

void WorldHost::savePlayerStates() {
    // The copy is taken by the writer when it gets to the job, so that saves
    // asked for in a row cost one copy and one write.
    stateWriter.submit(playerStateStore.path(), [this] {
        // The copy is made under playerStateMutex so that the file write itself runs without the
        // lock, and rememberPlayerState and restorePlayerState are not held up by disk I/O.
        PlayerStateMap states;
        {
            std::lock_guard<std::mutex> lock(playerStateMutex);
            states = playerStates;
        }
        try {
            // save hands back the uuids it could not write. Each is logged in quoted form, and the
            // job still reports success because the other entries were written.
            for (const std::string& uuid : playerStateStore.save(states)) {
                logFailure(logger.get(), "PlayerState",
                           "player state not persisted: uuid is not valid UTF-8: " + Vennick::Toml::quote(uuid));
            }
            return true;
        } catch (const std::exception& e) {
            logFailure(logger.get(), "PlayerState", std::string("cannot persist player state: ") + e.what());
            // false tells the writer that this write failed.
            return false;
        }
    });
}

// This copies the live position and pack of every player whose profile has its own uuid into
// playerStates, without writing the file. The world lock comes first and the registry and state
// locks are taken inside it. Session-only ids are skipped, so no state is ever kept under a
// guessable fallback uuid.
void WorldHost::saveActivePlayerStates() {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return;
    }
    // Ids are mapped to uuids under registryMutex, and that lock is released before the world's
    // objects are walked.
    std::map<std::uint32_t, std::string> uuids;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (const auto& [id, profile] : playerProfiles) {
            if (!sessionOnlyPlayers.contains(id)) {
                uuids.emplace(id, profile.uuid);
            }
        }
    }
    std::lock_guard<std::mutex> lock(playerStateMutex);
    world->forEachObject([&](DynamicObject* object) {
        const auto* player = dynamic_cast<const Player*>(object);
        if (player == nullptr) {
            return;
        }
        const auto uuid = uuids.find(player->id);
        if (uuid != uuids.end()) {
            playerStates[uuid->second] = PlayerState{player->position, player->hydration};
        }
    });
}

// The result is true only when a stored state exists and the player's box at the stored position
// lies inside the world bounds, and only then is position set. The hydration is overwritten
// whenever an entry exists, even when false is returned. The caller then spawns the player fresh
// but keeps the restored pack.
bool WorldHost::restorePlayerState(const World& world, const Player& player, const std::string& uuid,
                                   Gl::Point& position, HydrationState& hydration) {
    std::lock_guard<std::mutex> lock(playerStateMutex);
    const auto stored = playerStates.find(uuid);
    if (stored == playerStates.end()) {
        return false;
    }
    // The pack comes back even when the place does not.
    hydration = stored->second.hydration;
    // The enabled flag follows the current config and not the stored value, so a change to
    // survival mode between runs applies to returning players.
    hydration.enabled = config.survival.enabled;
    hydration.sanitize();
    if (!player.getBox(stored->second.position).isInside(world.getBounds())) {
        return false;
    }
    position = stored->second.position;
    return true;
}

void WorldHost::rememberPlayerState(const std::string& uuid, const Gl::Point& position,
                                    const HydrationState& hydration) {
    std::lock_guard<std::mutex> lock(playerStateMutex);
    playerStates[uuid] = PlayerState{position, hydration};
}

// The index is cleared first, so a failed load or a closed world leaves it empty rather than
// stale. Stored positions that are out of bounds or no longer hold a plant type are dropped.
void WorldHost::loadPlantStates() {
    plantIndex.clear();
    try {
        const std::vector<BlockPos> positions = plantStateStore.load();
        std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
        const World* world = guardedWorld.world.get();
        if (world == nullptr) {
            return;
        }
        for (const BlockPos& p : positions) {
            if (!cornerOf(p).isInside(world->getBounds())) {
                continue;
            }
            const BlockData block = world->getBlock(p);
            // A type the catalog does not know is no plant; it must not end
            // the indexing of the others.
            const WorldClass* type = catalog->find(block.type());
            if (type == nullptr || !type->hasPlant()) {
                continue;
            }
            plantIndex.onBlockChanged(BlockData::fromWord(block.word, p), activeRegions);
        }
    } catch (const std::exception& e) {
        logFailure(logger.get(), "PlantState", std::string("cannot load persisted plant index: ") + e.what());
    }
}

void WorldHost::savePlantStates() {
    // An index that was never filled from the file must not replace it.
    if (!plantStateStore.hasLoaded()) {
        return;
    }
    // The positions are captured by value at submit time. Player saves, by contrast, copy their
    // map only when the job runs.
    stateWriter.submit(plantStateStore.path(), [this, positions = plantIndex.plantPositions()] {
        try {
            plantStateStore.save(positions);
            return true;
        } catch (const std::exception& e) {
            logFailure(logger.get(), "PlantState", std::string("cannot persist plant index: ") + e.what());
            return false;
        }
    });
}

// Each countdown loses the tick's duration, and it restarts at exactly 30 s once it reaches zero,
// with any overshoot dropped. With 0.05 s ticks, for example, each save fires every 600 ticks.
void WorldHost::updatePersistence() {
    const double dt = tickSeconds();
    playerStateSaveCountdown -= dt;
    if (playerStateSaveCountdown <= 0.0) {
        // The live positions are folded into the map first, so the write that follows includes
        // players who are still connected.
        saveActivePlayerStates();
        savePlayerStates();
        playerStateSaveCountdown = autosaveIntervalSeconds;
    }
    plantStateSaveCountdown -= dt;
    if (plantStateSaveCountdown <= 0.0) {
        savePlantStates();
        plantStateSaveCountdown = autosaveIntervalSeconds;
    }
}

} // namespace Mossgrid::Server
