/*
 * Applies clients' block edits to the world and collects the resulting block changes for
 * broadcast. applyBlockUpdate holds the world lock and checks bounds, plant placement, the replace
 * flag and overlap with moving objects. A refused edit queues the block's stored state so the
 * sender is corrected. An accepted edit sets the block, wakes the material simulation around it
 * and queues the new state. Every queued block first goes to notifyWaterCycle and then into
 * pendingBlockUpdates under blockUpdateMutex, which is taken while the world lock is already held.
 * takeBlockUpdates drains that list and keeps one update per position.
 */
#include "server/host/WorldHost.h"

#include "core/World.h"
#include "core/WorldObject.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

namespace Mossgrid::Server {

namespace {

// Bits 28-31 and 48-63 of a block word carry nothing.
constexpr PackedBlock usedWordBits = 0x0000FFFF0FFFFFFFull;

// Radius around an edited block that the material simulation wakes.
constexpr std::int32_t editWakeRadius = 4;

// Converts integer block coordinates to a float point; it is used for the bounds test and as the
// origin of the one-block box.
Gl::Point pointOf(const BlockPos& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// A word from a client as the world stores it: nothing in the unused bits,
// and the variant that the position gives the type.
PackedBlock cleanClientWord(PackedBlock word, const BlockPos& p) {
    // Whatever a client puts in the unused bits is dropped here, so it never reaches the stored
    // word.
    word &= usedWordBits;
    const BlockType type = Packed::type(word);
    // Empty and Water always get variant 0; every other type gets the variant that blockVariant
    // derives from the position, so the client's own variant is ignored.
    const bool plain = type == BlockType::Empty || type == BlockType::Water;
    return Packed::withVariant(word, plain ? 0 : blockVariant(p));
}

const char* yesNo(bool b) {
    return b ? "true" : "false";
}

} // namespace

void WorldHost::applyBlockUpdate(const Net::BlockUpdate& update) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return;
    }
    const BlockPos p = update.position;
    // A position outside the world is dropped with no correction queued, because there is no
    // stored block to send back.
    if (!pointOf(p).isInside(world->getBounds())) {
        return;
    }

    // Read before any change; this stored state is what a refusal queues back to the client.
    const BlockData old = world->getBlock(p);
    const BlockData requested = BlockData::fromWord(cleanClientWord(update.block, p), p);
    const BlockType oldType = old.type();
    const BlockType newType = requested.type();

    // An unknown type throws here, before anything has changed.
    const WorldClass& newClass = catalog->get(newType);
    // Refusals return before setBlock, so the world is unchanged; queueing the old block sends the
    // stored state back to the client in place of its edit.
    if (newClass.hasPlant() && !canPlantStandAt(*world, p, newType)) {
        queueBlockUpdate(old);
        return;
    }
    // Placing into an empty block, or clearing a block to Empty, always passes this check;
    // changing one non-empty type into another needs update.replace.
    if (oldType != BlockType::Empty && newType != BlockType::Empty && !update.replace) {
        queueBlockUpdate(old);
        return;
    }

    // No solid block into an object, and none taken from under one.
    const bool oldSolid = isSolidType(oldType);
    const bool newSolid = isSolidType(newType);
    const Gl::Box blockBox{pointOf(p), Gl::Vector{1.0f, 1.0f, 1.0f}};
    const Gl::Point blockMin = blockBox.min();
    const Gl::Point blockMax = blockBox.max();
    bool refused = false;
    const char* reason = "";
    std::ostringstream details;
    // Every moving object is checked and described. Only the first failing object sets the reason,
    // but later objects still add to details.
    world->forEachObject([&](DynamicObject* object) {
        const auto* moving = dynamic_cast<const MovingObject*>(object);
        if (moving == nullptr) {
            return;
        }
        const Gl::Box box = moving->getBox(moving->position);
        const Gl::Point boxMin = box.min();
        const Gl::Point boxMax = box.max();
        // The horizontal test mixes >= and >: with a block spanning x 5 to 6, a box starting at x
        // 6 counts as overlapping (6 >= 6), but a box ending at x 5 does not (5 > 5 fails).
        const bool overlapsXZ = blockMax.x >= boxMin.x && boxMax.x > blockMin.x && blockMax.z >= boxMin.z &&
                                boxMax.z > blockMin.z;
        const bool intersects = blockBox.intersects(box);
        // The block's top must lie within one unit of the box bottom, with a 0.05 margin. For a
        // box bottom of 11.0, tops from 9.95 to 12.05 count, so the block at y 10 (top 11)
        // qualifies.
        const bool removesSupport = oldSolid && !newSolid && overlapsXZ &&
                                    (boxMin.y - 1.0f) - 0.05f <= blockMax.y &&
                                    blockMax.y <= (boxMin.y + 1.0f) + 0.05f;
        // Details are built for every moving object whether or not the edit is refused; they are
        // used only in the rejection log line.
        details << " object=" << moving->id << " pos=" << moving->position << " speed=" << moving->speed
                << " onSurface=" << yesNo(moving->onSurface) << " boxBottom=" << static_cast<double>(boxMin.y)
                << " boxTop=" << static_cast<double>(boxMax.y) << " overlapsXZ=" << yesNo(overlapsXZ)
                << " intersects=" << yesNo(intersects) << " removesSupport=" << yesNo(removesSupport);
        if (!refused) {
            // A new solid that intersects an object is checked before a lost support, so it wins
            // as the reason when one object does both.
            if (newSolid && intersects) {
                refused = true;
                reason = "new-solid-intersects-object";
            } else if (removesSupport) {
                refused = true;
                reason = "removes-support";
            }
        }
    });
    if (refused) {
        std::ostringstream text;
        text << "reject block update pos=[" << p.x << ", " << p.y << ", " << p.z << "] reason=" << reason
             << " oldType=" << unsigned{old.typeId()} << " oldQuantity=" << unsigned{old.quantity()}
             << " oldMoisture=" << unsigned{old.moisture()} << " newType=" << unsigned{requested.typeId()}
             << " newQuantity=" << unsigned{requested.quantity()}
             << " newMoisture=" << unsigned{requested.moisture()} << details.str();
        logLine(2, text.str());
        queueBlockUpdate(old);
        return;
    }

    world->setBlock(requested);
    // The simulation is woken only after setBlock, so its next step sees the new block.
    materialSimulation.activateRegion(p, editWakeRadius);
    const WorldClass* oldClass = catalog->find(oldType);
    // Plant handling runs when either the old or the new type has a plant. find may return null
    // for the old type, whereas get for the new type would already have thrown.
    if (newClass.hasPlant() || (oldClass != nullptr && oldClass->hasPlant())) {
        onPlantBlockChanged(requested);
    }
    queueBlockUpdate(requested);
}

void WorldHost::queueBlockUpdate(BlockData block) {
    notifyWaterCycle(block);
    std::lock_guard<std::mutex> lock(blockUpdateMutex);
    // Queued updates always carry replace = false, whatever the client sent.
    pendingBlockUpdates.push_back(Net::BlockUpdate{block.position, block.word, false});
}

std::vector<Net::BlockUpdate> WorldHost::takeBlockUpdates() {
    std::vector<Net::BlockUpdate> taken;
    {
        std::lock_guard<std::mutex> lock(blockUpdateMutex);
        // Swapping empties the pending list while the lock is held; the merging below runs without
        // the lock.
        taken.swap(pendingBlockUpdates);
    }
    // Keyed x, then y, then z: the order in which clients get them.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, Net::BlockUpdate> latest;
    for (const Net::BlockUpdate& update : taken) {
        // A later update for the same position replaces an earlier one. If A and then B are queued
        // at [1,2,3], only B is sent.
        latest.insert_or_assign(std::make_tuple(update.position.x, update.position.y, update.position.z),
                                update);
    }
    std::vector<Net::BlockUpdate> result;
    result.reserve(latest.size());
    for (auto& entry : latest) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

// Returns one grid item position per update, in the same order as the updates, or an empty list
// when there is no world.
std::vector<GridItemTriple> WorldHost::gridItemPositionsOf(const std::vector<Net::BlockUpdate>& updates) {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    const World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return {};
    }
    std::vector<GridItemTriple> positions;
    positions.reserve(updates.size());
    for (const Net::BlockUpdate& update : updates) {
        const GridItemPos item = world->gridItemPosOf(update.position);
        positions.push_back(GridItemTriple{item.x, item.y, item.z});
    }
    return positions;
}

void WorldHost::updateMaterialSimulation() {
    std::lock_guard<std::mutex> worldLock(guardedWorld.mutex);
    World* world = guardedWorld.world.get();
    if (world == nullptr) {
        return;
    }
    // Each block the step changes goes through queueBlockUpdate while the world lock is held. A
    // negative per-tick limit becomes 0 before the size_t cast, so -5 gives 0 and not a huge
    // count.
    materialSimulation.step(
        *world, [this](const BlockData& block) { queueBlockUpdate(block); }, tickSeconds(), *catalog,
        static_cast<std::size_t>(std::max(0, config.simulation.maxMaterialBlocksPerTick)),
        [this](const BlockPos& position, std::int32_t amount) { onMaterialEvaporation(position, amount); });
}

} // namespace Mossgrid::Server
