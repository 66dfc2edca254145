/*
 * Turns a world's grid configuration and vertical offset into header bytes and back, and names the
 * files inside a world directory. decode reads the fields in a fixed order, then check rejects any
 * header that would not make a usable world. Every refusal is raised as a std::runtime_error with
 * one shared prefix.
 */
#include "core/WorldFiles.h"

#include "util/ByteOrder.h"

#include <stdexcept>

namespace Mossgrid {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
    throw std::runtime_error("World header cannot make a world: " + reason);
}

} // namespace

std::string WorldHeader::encode() const {
    Vennick::ByteWriter out;
    gridConfig.write(out);
    out.i32(yOffset);
    // Layout: the grid configuration as its write emits it, then the offset as a 32-bit integer.
    const auto& bytes = out.data();
    return std::string(bytes.begin(), bytes.end());
}

WorldHeader WorldHeader::decode(std::string_view bytes) {
    // Shorter input is refused; bytes beyond fileSize are ignored, because the reader is given
    // only the first fileSize bytes.
    if (bytes.size() < fileSize) {
        refuse("it holds " + std::to_string(bytes.size()) + " of " + std::to_string(fileSize) + " bytes");
    }
    Vennick::ByteReader in(reinterpret_cast<const std::uint8_t*>(bytes.data()), fileSize);
    WorldHeader h;
    // This read order must match the order in which gridConfig.write emits the fields in encode.
    h.gridConfig.itemSize = in.i32();
    h.gridConfig.itemHeight = in.i32();
    h.gridConfig.gridWidth = in.i32();
    h.gridConfig.gridHeight = in.i32();
    h.yOffset = in.i32();
    h.check();
    return h;
}

void WorldHeader::check() const {
    try {
        gridConfig.validate();
    } catch (const std::invalid_argument& e) {
        // The configuration's own std::invalid_argument becomes the same runtime_error as the
        // limit checks below.
        refuse(e.what());
    }
    const GridConfig& c = gridConfig;
    // The product is taken in 64 bits; a width of 32 and a height of 8 give 32 * 32 * 8 = 8192
    // items.
    const std::int64_t items = std::int64_t{c.gridWidth} * c.gridWidth * c.gridHeight;
    if (items > maxGridItems) {
        refuse("number of grid items " + std::to_string(items) + " exceeds " + std::to_string(maxGridItems));
    }
    if (c.itemVolume() > maxItemVolume) {
        refuse("grid item volume " + std::to_string(c.itemVolume()) + " exceeds " +
               std::to_string(maxItemVolume));
    }
    if (c.worldWidth() > maxCoordinate || c.worldHeight() > maxCoordinate) {
        refuse("world size " + std::to_string(c.worldWidth()) + " x " + std::to_string(c.worldHeight()) +
               " exceeds " + std::to_string(maxCoordinate));
    }
    // With an item height of 32, an offset of -64 passes and -48 (remainder -16) is refused.
    if (yOffset % c.itemHeight != 0) {
        refuse("vertical offset " + std::to_string(yOffset) + " is not a multiple of the grid item height " +
               std::to_string(c.itemHeight));
    }
    const std::int64_t top = std::int64_t{yOffset} + c.worldHeight();
    // Both the lowest and the top row must lie within plus or minus maxCoordinate; top is summed
    // in 64 bits, so it cannot wrap.
    if (yOffset < -maxCoordinate || top > maxCoordinate) {
        refuse("rows " + std::to_string(yOffset) + " to " + std::to_string(top) + " exceed +-" +
               std::to_string(maxCoordinate));
    }
}

std::string WorldStoreBase::objectFilePath(std::uint32_t id) const {
    return worldDir + "/objects/" + std::to_string(id) + ".dat";
}

std::string WorldStoreBase::gridFilePath(const GridItemPos& pos) const {
    // Position (1, -2, 3) gives "<worldDir>/grid/1_-2_3.dat", with the minus sign kept.
    return worldDir + "/grid/" + std::to_string(pos.x) + "_" + std::to_string(pos.y) + "_" +
           std::to_string(pos.z) + ".dat";
}

} // namespace Mossgrid
