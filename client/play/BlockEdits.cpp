/*
 * Applies and describes single block edits: an offline request passes offlineRequestWrites and
 * goes through writeLocalBlock, which writes the world and reports what changed, while a
 * server-backed request is packed by makeBlockRequest, logged and sent, leaving the local world
 * untouched.
 */
#include "client/play/BlockEdits.h"

#include "net/ClientConnection.h"

#include <sstream>

namespace Mossgrid::Client {

std::optional<BlockWrite> writeLocalBlock(World& world, const BlockData& block) {
    if (!world.containsBlock(block.position)) {
        return std::nullopt;
    }
    BlockWrite write;
    write.position = block.position;
    // The old type and grid item are read before setBlock, so the record describes the change
    // rather than the new state.
    write.oldType = world.getBlock(block.position).type();
    write.newType = block.type();
    write.gridItem = world.gridItemPosOf(block.position);
    world.setBlock(block);
    return write;
}

bool offlineRequestWrites(const World& world, const BlockPos& position, BlockType type, bool replace) {
    if (!world.containsBlock(position)) {
        return false;
    }
    // Inside the world, removal (Empty) or replace always writes; otherwise only an empty cell is
    // filled.
    return replace || type == BlockType::Empty || world.getBlock(position).isEmpty();
}

std::optional<BlockWrite> applyOfflineBlockRequest(World& world, const BlockPos& position, BlockType type,
                                                   bool replace) {
    if (!offlineRequestWrites(world, position, type, replace)) {
        return std::nullopt;
    }
    return writeLocalBlock(world, BlockData(position, type));
}

Net::BlockUpdate makeBlockRequest(const BlockPos& position, BlockType type, bool replace) {
    // BlockData(position, type) supplies the type's defaults; only its packed word goes into the
    // request.
    return Net::BlockUpdate{position, BlockData(position, type).word, replace};
}

std::string blockRequestLogText(const Net::BlockUpdate& request, const Player& player) {
    std::ostringstream out;
    out << std::boolalpha << "request block update pos=" << request.position
        << " type=" << int{Packed::typeId(request.block)}
        << " quantity=" << int{Packed::quantity(request.block)}
        << " moisture=" << int{Packed::moisture(request.block)} << " playerPos=" << player.position
        << " playerSpeed=" << player.speed << " onSurface=" << player.onSurface
        << " flying=" << player.flying;
    return out.str();
}

void sendBlockRequest(Net::ClientConnection& connection, Vennick::Logger& logger, const Player& player,
                      const BlockPos& position, BlockType type, bool replace) {
    const Net::BlockUpdate request = makeBlockRequest(position, type, replace);
    // Logged before sending, so a request whose send throws still appears in the log.
    logger.log(Vennick::LogEvent, "WorldClient",
               [&](std::ostream& out) { out << blockRequestLogText(request, player); });
    connection.sendBlockUpdate(request);
}

} // namespace Mossgrid::Client
