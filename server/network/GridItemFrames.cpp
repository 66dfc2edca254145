/*
 * Caches one encoded snapshot frame per grid item position and keeps `bytes` equal to the total
 * size of the frames held. frameOf re-encodes only when the item's stamp differs from the cached
 * one, and it stamps the entry with the current tick on every call. endTick evicts by those ticks:
 * first the frames unused for KeepTicks, then the least recently used while over MaxBytes. It then
 * advances the tick.
 */
#include "server/network/GridItemFrames.h"

#include "net/WorldMessages.h"

#include <algorithm>
#include <vector>

namespace Mossgrid::Server {

SharedFrame GridItemFrames::frameOf(const GridItemTriple& position, const GridItem& item) {
    Entry& entry = entries[position];
    entry.lastUsedTick = tick;
    if (entry.frame && entry.stamp == item.stamp) {
        return entry.frame;
    }
    // The old size comes off the total before the frame is dropped, so `bytes` stays right even if
    // the encoding below throws.
    if (entry.frame) {
        bytes -= entry.frame->size();
        entry.frame.reset();
    }
    try {
        entry.frame = std::make_shared<const std::vector<std::uint8_t>>(Net::encodeGridItemSnapshotFrame(
            position.x, position.y, position.z, item.blocks.data(), item.blocks.size()));
    } catch (...) {
        // The map lookup above already inserted an entry. Erasing it keeps the rule that every
        // entry holds a frame, which endTick relies on when it reads frame->size().
        entries.erase(position);
        throw;
    }
    entry.stamp = item.stamp;
    bytes += entry.frame->size();
    return entry.frame;
}

void GridItemFrames::endTick() {
    for (auto it = entries.begin(); it != entries.end();) {
        // For example, a frame last used at tick 5 is dropped at the end of tick 25, since 25 - 5
        // reaches KeepTicks of 20.
        if (tick - it->second.lastUsedTick >= KeepTicks) {
            bytes -= it->second.frame->size();
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    if (bytes > MaxBytes) {
        std::vector<std::pair<std::uint64_t, GridItemTriple>> byAge;
        byAge.reserve(entries.size());
        for (const auto& [position, entry] : entries) {
            byAge.emplace_back(entry.lastUsedTick, position);
        }
        // Pairs sort by lastUsedTick first, so the least recently used frames are evicted first.
        // Ties fall back to position order.
        std::sort(byAge.begin(), byAge.end());
        for (const auto& [lastUsed, position] : byAge) {
            if (bytes <= MaxBytes) {
                break;
            }
            const auto it = entries.find(position);
            bytes -= it->second.frame->size();
            entries.erase(it);
        }
    }
    ++tick;
}

} // namespace Mossgrid::Server
