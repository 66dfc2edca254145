#pragma once

#include "core/BlockData.h"
#include "core/BlockType.h"
#include "core/IntPos.h"
#include "server/simulation/ActiveRegionTracker.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace Mossgrid {

class World;
class WorldCatalog;

// The positions of the world's plant blocks, bucketed by activity region,
// and their growth steps: each plant type accumulates growth time, and once
// its interval has passed its plants in foreground regions become due and
// are worked off from a queue, a bounded number per tick. A due plant drinks
// its own stored water, else the soil below it (which draws on fluid next to
// it), and dies of drought stress or without soil. No lock: one thread uses
// it, under the world mutex.
class PlantIndex {
public:
    using BlockChangedCallback = std::function<void(const BlockData&)>;
    // A plant used `amount` water at `position`.
    using ConsumeCallback = std::function<void(const BlockPos&, std::int32_t)>;

    PlantIndex() = default;
    PlantIndex(const PlantIndex&) = delete;
    PlantIndex& operator=(const PlantIndex&) = delete;

    // Forgets every position, the accumulators and the queue.
    void clear();

    // Whether a plant of `type` may be put at `position`: inside the world, a
    // plant type (an unregistered one is not), an empty cell, soil right below.
    static bool canPlantStandAt(const World& world, const BlockPos& position, BlockType type,
                                const WorldCatalog& catalog);

    // Tops the soil's moisture up towards `requiredMoisture` from fluid
    // blocks around the soil and the plant; the fluid blocks are written and
    // reported, the soil block is only changed in `soil` (the caller writes it).
    static void drawSoilWater(World& world, const BlockPos& plantPosition, BlockData& soil,
                              std::int32_t requiredMoisture, const WorldCatalog& catalog,
                              const BlockChangedCallback& onBlockChanged);

    // Every indexed position: regions ascending, positions ascending within one.
    std::vector<BlockPos> plantPositions() const;

    void removePlant(const BlockPos& position, const ActiveRegionTracker& tracker);

    // A block was written at block.position: its old entry goes, and it is
    // indexed again when the process-wide catalog calls its type a plant.
    // Neither the world limits nor the soil are checked here.
    void onBlockChanged(const BlockData& block, const ActiveRegionTracker& tracker);

    // One simulation step of dt seconds over at most maxPlantsPerTick plants.
    // Either callback may be empty. A dt that is not finite and positive, or a
    // budget of 0, does nothing.
    void update(World& world, const ActiveRegionTracker& tracker, const BlockChangedCallback& onBlockChanged,
                double dt, const WorldCatalog& catalog, std::size_t maxPlantsPerTick,
                const ConsumeCallback& onConsume);

    const std::map<ActiveRegionPos, std::set<BlockPos>>& plantsByRegion() const { return m_plantsByRegion; }
    const std::map<std::int32_t, double>& growthAccumulators() const { return m_growthAccumulators; }
    const std::deque<BlockPos>& dueQueue() const { return m_dueQueue; }
    std::size_t processedThisTick() const { return m_processedThisTick; }
    bool contains(const BlockPos& position, const ActiveRegionTracker& tracker) const;

private:
    std::map<ActiveRegionPos, std::set<BlockPos>> m_plantsByRegion;
    std::map<std::int32_t, double> m_growthAccumulators;
    std::deque<BlockPos> m_dueQueue;
    std::size_t m_processedThisTick = 0;
};

} // namespace Mossgrid
