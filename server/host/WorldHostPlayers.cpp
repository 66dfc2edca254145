/*
 * Places players into the world and turns their input into motion. createPlayerForSession
 * registers the profile and queues a join. For a player with their own uuid it restores a stored
 * state; otherwise it builds a spawn platform. Either way the world then takes ownership of the
 * new Player. removePlayer takes the player out, queues a leave and remembers its state for a
 * later return. applyInputCommand converts movement flags and look angles into the player's speed,
 * keeping each player's previous flags to detect a fresh jump press. Registry, saved state and
 * survival data have separate mutexes, each taken inside the world lock.
 */
#include "server/host/WorldHost.h"

#include "core/ObjectUpdater.h"
#include "core/Player.h"
#include "core/World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Mossgrid::Server {

namespace {

using Flags = Net::MovementFlags;

// Spacing of the spawn lattice and the half-width of a spawn platform.
constexpr std::int64_t spawnSpacing = 12;
// Half-width of 2 gives a 5 x 5 block platform around the spawn column.
constexpr std::int32_t platformRadius = 2;
// Blocks cleared to empty above each platform block.
constexpr std::int32_t platformClearance = 12;

// Degrees become radians as degrees x pi / 180, in that order: a folded
// pi / 180 factor differs in the last bit for many angles.
constexpr float pi = 3.1415927f;
// Squared length below which the summed direction counts as standing still. Walking on land while
// looking straight up, for example, gives cos(pitch) = 0 and a zero forward vector.
constexpr float noMovement = 1e-10f;

Gl::Point pointOf(std::int32_t x, std::int32_t y, std::int32_t z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

float lengthSquared(const Gl::Vector& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// v scaled to length 1; a vector without a usable length stays as it is (zero).
Gl::Vector normalised(const Gl::Vector& v) {
    // The negated comparison also catches a NaN length, not just zero.
    const float length = std::sqrt(lengthSquared(v));
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return v;
    }
    return v * (1.0f / length);
}

} // namespace

// The id picks a site on a 5 x 5 lattice 12 blocks apart, centred on the origin, and the sites
// repeat every 25 ids. For id 1, n = 0 gives (-24, -24); for id 8, n = 7 gives bx = (2 - 2) * 12 =
// 0 and bz = (1 - 2) * 12 = -12.
Gl::Point WorldHost::prepareSpawn(World& world, std::uint32_t playerId) {
    const std::uint32_t n = playerId - 1u;
    const auto bx = static_cast<std::int32_t>((std::int64_t{n % 5u} - 2) * spawnSpacing);
    const auto bz = static_cast<std::int32_t>((std::int64_t{(n / 5u) % 5u} - 2) * spawnSpacing);

    const Gl::Box& bounds = world.getBounds();
    const std::int32_t minY = world.getMinLimits().y;
    const std::int32_t maxY = world.getMaxLimits().y;

    // The platform goes on the highest block of its columns.
    std::int32_t top = world.getYOffset();
    for (std::int32_t x = bx - platformRadius; x <= bx + platformRadius; ++x) {
        for (std::int32_t z = bz - platformRadius; z <= bz + platformRadius; ++z) {
            // Only x and z are tested here; y is fixed at the offset so that the column itself is
            // in bounds.
            if (!pointOf(x, world.getYOffset(), z).isInside(bounds)) {
                continue;
            }
            // The column is scanned downward from the top limit, and the first non-empty block
            // raises top. The yOffset start keeps the platform from going below the offset over
            // empty columns.
            for (std::int32_t y = maxY - 1; y >= minY; --y) {
                if (!world.getBlock(BlockPos(x, y, z)).isEmpty()) {
                    top = std::max(top, y);
                    break;
                }
            }
        }
    }

    // A grass floor with room above it. The changed blocks are broadcast like
    // any other edit, so clients that hold these grid items see the platform.
    const auto lay = [&](const BlockPos& p, BlockType type) {
        // Out-of-bounds positions are skipped. An update is queued only when the stored word
        // actually changes, so respawning on an existing platform broadcasts nothing.
        if (!pointOf(p.x, p.y, p.z).isInside(bounds)) {
            return;
        }
        const BlockData block(p, type);
        const bool changed = world.getBlock(p).word != block.word;
        world.putBlock(block);
        if (changed) {
            queueBlockUpdate(block);
        }
    };
    for (std::int32_t x = bx - platformRadius; x <= bx + platformRadius; ++x) {
        for (std::int32_t z = bz - platformRadius; z <= bz + platformRadius; ++z) {
            lay(BlockPos(x, top, z), BlockType::Grass);
            for (std::int32_t y = top + 1; y <= top + platformClearance; ++y) {
                lay(BlockPos(x, y, z), BlockType::Empty);
            }
        }
    }

    // The player starts at the column's x and z and 5.5 above the floor's y, and falls onto the
    // platform.
    return {static_cast<float>(bx), static_cast<float>(top) + 0.5f + 5.0f, static_cast<float>(bz)};
}

Net::PlayerSpawn WorldHost::createPlayerForSession(PlayerProfile profile) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        throw std::runtime_error("Cannot create playerSpawn: world is not opened");
    }

    // fetch_add returns the old value, so concurrent sessions each get a distinct id.
    const std::uint32_t id = nextPlayerId.fetch_add(1);
    // A fallback uuid ("session-<id>") is easily guessed: whoever sent it as
    // their own would get what it stood for. So it stands for nothing stored.
    const bool ownIdentity = hasOwnUuid(profile);
    profile = sanitizePlayerProfile(std::move(profile), id);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        playerProfiles[id] = profile;
        if (!ownIdentity) {
            sessionOnlyPlayers.insert(id);
        }
        // The join is queued under the same lock as the profile entry, so takePlayerJoins never
        // sees a join without its profile.
        pendingJoins.push_back(Net::PlayerJoined{id, profile});
    }

    auto player = std::make_unique<Player>(id);

    // A fresh player gets full health and a full pack; restorePlayerState may overwrite the pack.
    HydrationState hydration;
    hydration.enabled = config.survival.enabled;
    hydration.health = 100.0;
    hydration.waterMl = config.survival.packCapacityMl;
    hydration.packCapacityMl = config.survival.packCapacityMl;
    hydration.pendingThirstMl = 0.0;
    hydration.emptySeconds = 0.0;

    Gl::Point position;
    const bool restored =
        ownIdentity && restorePlayerState(*world, *player, profile.uuid, position, hydration);
    if (!restored) {
        position = prepareSpawn(*world, id);
    }
    player->hydration = hydration;
    player->position = position;

    std::ostringstream text;
    text << (restored ? "restore" : "spawn") << " player id=" << id << " at " << position;
    std::cout << text.str() << "\n" << std::flush;
    logLine(2, text.str());

    // The size is read before release, and from then on the world holds the raw pointer;
    // removePlayer deletes it after removeObject.
    const Gl::Vector size = player->getSize();
    world->addObject(player.release());
    return Net::PlayerSpawn{id, position.x, position.y, position.z, size.x, size.y, size.z};
}

// The state to keep is taken only when the player object still exists and the profile has its own
// uuid. Every call with an open world queues a leave, even for an unknown id.
void WorldHost::removePlayer(std::uint32_t playerId) {
    std::optional<std::string> uuid;
    Gl::Point position;
    HydrationState hydration;
    {
        std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
        World* world = guardedWorld.world.get();
        if (world == nullptr) {
            return;
        }
        Player* player = findPlayer(*world, playerId);
        if (player != nullptr) {
            position = player->position;
            hydration = player->hydration;
            world->removeObject(player);
            delete player;
        }
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto entry = playerProfiles.find(playerId);
        const bool sessionOnly = sessionOnlyPlayers.erase(playerId) != 0;
        if (entry != playerProfiles.end()) {
            if (player != nullptr && !sessionOnly) {
                uuid = entry->second.uuid;
            }
            playerProfiles.erase(entry);
        }
        pendingLeaves.push_back(playerId);
    }
    {
        // Input and look entries are dropped under survivalMutex after the world lock is released.
        std::lock_guard<std::mutex> lock(survivalMutex);
        inputFlags.erase(playerId);
        lookAngles.erase(playerId);
    }
    // The file write is requested outside all locks, after the state is put in the map.
    if (uuid) {
        rememberPlayerState(*uuid, position, hydration);
        savePlayerStates();
    }
}

void WorldHost::applyInputCommand(const Net::InputCommand& input) {
    // A look direction that is not a number would end up in every speed and
    // object update computed from it.
    if (!std::isfinite(input.yaw) || !std::isfinite(input.pitch)) {
        return;
    }

    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return;
    }
    Player* player = findPlayer(*world, input.playerId);
    if (player == nullptr) {
        return;
    }

    const std::uint32_t flags = input.movementFlags;
    std::uint32_t previous = 0;
    {
        std::lock_guard<std::mutex> lock(survivalMutex);
        std::uint32_t& stored = inputFlags[input.playerId];
        previous = stored;
        stored = flags;
        lookAngles[input.playerId] = PlayerLook{input.yaw, input.pitch};
    }
    // Computed before the health check so the stored flags always update. Holding Up does not jump
    // again; only the first input with Up set does.
    const bool jumpEdge = (flags & Flags::Up) != 0 && (previous & Flags::Up) == 0;

    // A dead player loses horizontal speed. The vertical speed is left untouched.
    if (player->hydration.enabled && player->hydration.health <= 0.0) {
        player->speed.x = 0.0f;
        player->speed.z = 0.0f;
        return;
    }

    player->setFlying((flags & Flags::Flying) != 0);
    const bool flying = player->flying;
    const bool inWater = player->inWater;
    // In the air without flying or swimming, input has no effect and the current speed is kept.
    if (!player->onSurface && !flying && !inWater) {
        return;
    }

    // Yaw 0 faces +x and yaw 90 faces +z. Pitch tilts the direction only in water; on land the
    // flat vector is renormalised, so looking down does not slow walking.
    const float yaw = input.yaw * pi / 180.0f;
    const float pitch = input.pitch * pi / 180.0f;
    const Gl::Vector forward = normalised(
        {std::cos(yaw) * std::cos(pitch), inWater ? std::sin(pitch) : 0.0f, std::sin(yaw) * std::cos(pitch)});

    Gl::Vector side;
    if ((flags & (Flags::Left | Flags::Right)) != 0) {
        // (-z, 0, x) is perpendicular to forward; for yaw 0 this is +z, taken as Right. With Left
        // and Right both held, Left wins.
        side = normalised({-forward.z, 0.0f, forward.x});
        if ((flags & Flags::Left) != 0) {
            side = -side;
        }
    }
    Gl::Vector ahead;
    // Forward takes precedence over Backward when both are held.
    if ((flags & Flags::Forward) != 0) {
        ahead = forward;
    } else if ((flags & Flags::Backward) != 0) {
        ahead = -forward;
    }

    // Forward plus Right sums to length sqrt 2 and is then normalised, so diagonal movement is no
    // faster.
    Gl::Vector v = side + ahead;
    const bool moving = lengthSquared(v) > noMovement;
    if (moving) {
        const bool sprint = (flags & Flags::Sprint) != 0;
        float targetSpeed = 0.0f;
        if (inWater) {
            targetSpeed = 5.0f;
        } else {
            targetSpeed = sprint ? 20.0f : 12.0f;
            if (!flying) {
                // Wading slows a walker down until it swims.
                const float depth = waterDepth(*world, player->getBox(player->position)) / 1.2f;
                if (depth > 1.0f) {
                    targetSpeed = 5.0f;
                } else if (depth >= 0.0f) {
                    targetSpeed -= (sprint ? 15.0f : 7.0f) * depth;
                }
            }
        }
        v = normalised(v) * targetSpeed;
    }

    // A flyer climbs or sinks at 12 or holds height. A swimmer takes the pitch component,
    // overridden by Up or Down at 5. A walker keeps its vertical speed unless a new jump press on
    // a surface sets it to 10.
    float vertical = player->speed.y;
    if (flying) {
        vertical = (flags & Flags::Up) != 0 ? 12.0f : (flags & Flags::Down) != 0 ? -12.0f : 0.0f;
    } else if (inWater) {
        vertical = moving ? v.y : player->speed.y;
        if ((flags & Flags::Up) != 0) {
            vertical = 5.0f;
        } else if ((flags & Flags::Down) != 0) {
            vertical = -5.0f;
        }
    } else if (jumpEdge && player->onSurface) {
        vertical = 10.0f;
    }

    player->speed = Gl::Vector{v.x, vertical, v.z};
}

// The full current roster, built fresh on each call for clients that join later.
std::vector<Net::PlayerJoined> WorldHost::createPlayerList() {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::vector<Net::PlayerJoined> list;
    list.reserve(playerProfiles.size());
    for (const auto& [id, profile] : playerProfiles) {
        list.push_back(Net::PlayerJoined{id, profile});
    }
    return list;
}

std::vector<Net::PlayerJoined> WorldHost::takePlayerJoins() {
    std::lock_guard<std::mutex> lock(registryMutex);
    // exchange empties the queue under the lock, so each join is handed out once.
    return std::exchange(pendingJoins, {});
}

std::vector<std::uint32_t> WorldHost::takePlayerLeaves() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return std::exchange(pendingLeaves, {});
}

} // namespace Mossgrid::Server
