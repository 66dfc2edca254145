#pragma once

// The block edits of the playing client, apart from the world object's
// renderer, sound and simulation: what an offline request writes, what a
// local write changed, and the request sent to a server.

#include "core/BlockData.h"
#include "core/BlockType.h"
#include "core/GridItemPos.h"
#include "core/IntPos.h"
#include "core/Player.h"
#include "core/World.h"
#include "net/WorldMessages.h"
#include "util/Logger.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Mossgrid::Net {
class ClientConnection;
}

namespace Mossgrid::Client {

// An offline edit wakes the water and moisture simulation this far around it.
inline constexpr std::int32_t offlineEditWakeRadius = 4;

// One block written into the local world. The writer follows it up with the
// place or remove sound (old and new type), the drop of the meshes that read
// position and, offline, the simulation wake-up around position.
struct BlockWrite {
    BlockPos position;
    BlockType oldType = BlockType::Empty;
    BlockType newType = BlockType::Empty;
    GridItemPos gridItem;

    friend bool operator==(const BlockWrite&, const BlockWrite&) = default;
};

// Writes block (at its own position) into the world; nothing and no write
// outside the world. The caller holds the world mutex.
std::optional<BlockWrite> writeLocalBlock(World& world, const BlockData& block);

// Whether an offline block request writes: inside the world, and placing
// never overwrites a non-empty block unless replace is set. The caller holds
// the world mutex.
bool offlineRequestWrites(const World& world, const BlockPos& position, BlockType type, bool replace);

// One block request of an offline game: writes a block of `type` with its
// defaults at position, except that placing never overwrites a non-empty
// block unless replace is set. Removing (type empty) always writes, even over
// an empty cell. Positions outside the world are ignored. The caller holds
// the world mutex.
std::optional<BlockWrite> applyOfflineBlockRequest(World& world, const BlockPos& position, BlockType type,
                                                   bool replace);

// The request a server gets for one block: a block of `type` with its
// defaults and the position's variant.
Net::BlockUpdate makeBlockRequest(const BlockPos& position, BlockType type, bool replace);

// "request block update pos=[x, y, z] type=.. quantity=.. moisture=.. playerPos=[..]
//  playerSpeed=[..] onSurface=true|false flying=true|false"
std::string blockRequestLogText(const Net::BlockUpdate& request, const Player& player);

// One block request of a server-backed game: logged (level 2, tag
// "WorldClient") and sent; the local world changes only when the server's
// answer arrives. A failed send throws the connection's std::system_error.
void sendBlockRequest(Net::ClientConnection& connection, Vennick::Logger& logger, const Player& player,
                      const BlockPos& position, BlockType type, bool replace);

} // namespace Mossgrid::Client
