/*
 * Keeps an index of plant block positions bucketed by activity region, and runs the plants' growth
 * steps. onBlockChanged and removePlant keep the buckets in step with the world. update advances
 * one time accumulator per plant type and refills a FIFO of due positions from the foreground
 * buckets, but only once the FIFO has run empty; it then works off at most maxPlantsPerTick of
 * them. Each step pays the water cost from the plant's own moisture or from the soil below, which
 * drawSoilWater tops up from neighbouring fluid, and it writes and reports only blocks whose word
 * changed. Positions found without a plant, outside the world, without soil or dead of stress
 * leave the index after the loop.
 */
#include "server/simulation/PlantIndex.h"

#include "core/Box.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <cmath>

namespace Mossgrid {

namespace {

// A block counts as inside when its corner point, (x, y, z) as floats, lies within the world
// bounds.
bool isInsideWorld(const World& world, const BlockPos& p) {
    return Gl::Point{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}.isInside(
        world.getBounds());
}

// Unknown types are neither plants nor fluids: the server writes only
// registered types, and a foreign word must not stop the step.
const PlantProperties* plantPropertiesOf(const WorldCatalog& catalog, BlockType type) {
    const WorldClass* c = catalog.find(type);
    return c != nullptr && c->hasPlant() ? &*c->plantProperties : nullptr;
}

bool isFluid(const WorldCatalog& catalog, BlockType type) {
    const WorldClass* c = catalog.find(type);
    return c != nullptr && c->hasFluid();
}

// Clamps rather than wraps, so 300 becomes 255 and a negative value becomes 0.
std::uint8_t toByte(std::int64_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Type, quantity and stress are reset; the block keeps its position.
BlockData killed(BlockData plant) {
    plant.setType(BlockType::Empty);
    plant.setQuantity(0);
    plant.setPlantStress(0);
    return plant;
}

} // namespace

void PlantIndex::clear() {
    m_plantsByRegion.clear();
    m_growthAccumulators.clear();
    m_dueQueue.clear();
}

bool PlantIndex::canPlantStandAt(const World& world, const BlockPos& position, BlockType type,
                                 const WorldCatalog& catalog) {
    if (!isInsideWorld(world, position) || plantPropertiesOf(catalog, type) == nullptr ||
        !world.getBlock(position).isEmpty()) {
        return false;
    }
    const BlockPos below(position.x, position.y - 1, position.z);
    return isInsideWorld(world, below) && world.getBlock(below).type() == BlockType::Soil;
}

void PlantIndex::drawSoilWater(World& world, const BlockPos& plantPosition, BlockData& soil,
                               std::int32_t requiredMoisture, const WorldCatalog& catalog,
                               const BlockChangedCallback& onBlockChanged) {
    // Moisture is a byte: more than 255 could never be reached and would only
    // drain the fluid around.
    std::int32_t need = std::min<std::int32_t>(requiredMoisture, 255) - soil.moisture();
    // Example: required 200 and soil moisture 150 leave a need of 50; a required value above 255
    // counts as 255.
    if (need <= 0) {
        return;
    }
    // The six neighbours of the soil and of the plant, deduplicated by the set and visited in
    // ascending position order; the soil and plant cells themselves are among them, as each is the
    // other's vertical neighbour.
    std::set<BlockPos> around;
    for (const BlockPos& c : {soil.position, plantPosition}) {
        around.insert({c.x - 1, c.y, c.z});
        around.insert({c.x + 1, c.y, c.z});
        around.insert({c.x, c.y - 1, c.z});
        around.insert({c.x, c.y + 1, c.z});
        around.insert({c.x, c.y, c.z - 1});
        around.insert({c.x, c.y, c.z + 1});
    }
    for (const BlockPos& p : around) {
        if (!isInsideWorld(world, p)) {
            break;
        }
        BlockData fluid = world.getBlock(p);
        // Non-fluids, and fluid cells with nothing left, are passed over.
        if (!isFluid(catalog, fluid.type()) || fluid.quantity() == 0) {
            continue;
        }
        // Continuing the example, a fluid of 30 gives all 30 and empties, leaving a need of 20; a
        // next fluid of 40 gives 20 and keeps 20.
        const std::int32_t taken = std::min<std::int32_t>(fluid.quantity(), need);
        soil.setMoisture(toByte(std::int32_t{soil.moisture()} + taken));
        const auto left = static_cast<std::uint8_t>(fluid.quantity() - taken);
        if (left == 0) {
            // A drained fluid is replaced by an empty block at its position.
            fluid = BlockData(p, BlockType::Empty);
        } else {
            fluid.setQuantity(left);
            fluid.setMoisture(left);
        }
        // Each changed fluid is written and reported at once, unlike the soil, which the caller
        // writes.
        world.setBlock(fluid);
        if (onBlockChanged) {
            onBlockChanged(fluid);
        }
        need -= taken;
        if (need == 0) {
            return;
        }
    }
}

std::vector<BlockPos> PlantIndex::plantPositions() const {
    std::vector<BlockPos> positions;
    for (const auto& [region, bucket] : m_plantsByRegion) {
        positions.insert(positions.end(), bucket.begin(), bucket.end());
    }
    return positions;
}

void PlantIndex::removePlant(const BlockPos& position, const ActiveRegionTracker& tracker) {
    const auto bucket = m_plantsByRegion.find(tracker.regionOfBlock(position));
    if (bucket == m_plantsByRegion.end()) {
        return;
    }
    bucket->second.erase(position);
    // Empty buckets are erased, so every bucket in the map holds at least one position, and
    // removing an absent position changes nothing.
    if (bucket->second.empty()) {
        m_plantsByRegion.erase(bucket);
    }
}

void PlantIndex::onBlockChanged(const BlockData& block, const ActiveRegionTracker& tracker) {
    // The old entry goes first, so a plant written again is never in two buckets, and a non-plant
    // written over a plant is dropped.
    removePlant(block.position, tracker);
    if (plantPropertiesOf(WorldCatalog::instance(), block.type()) != nullptr) {
        m_plantsByRegion[tracker.regionOfBlock(block.position)].insert(block.position);
    }
}

bool PlantIndex::contains(const BlockPos& position, const ActiveRegionTracker& tracker) const {
    const auto bucket = m_plantsByRegion.find(tracker.regionOfBlock(position));
    return bucket != m_plantsByRegion.end() && bucket->second.count(position) != 0;
}

void PlantIndex::update(World& world, const ActiveRegionTracker& tracker,
                        const BlockChangedCallback& onBlockChanged, double dt, const WorldCatalog& catalog,
                        std::size_t maxPlantsPerTick, const ConsumeCallback& onConsume) {
    // Reset first, so processedThisTick() reads 0 after a step that did nothing.
    m_processedThisTick = 0;
    if (!std::isfinite(dt) || dt <= 0.0 || maxPlantsPerTick == 0) {
        return;
    }
    for (const auto& [type, c] : catalog.classes()) {
        if (c.hasPlant()) {
            // Time accrues for every plant type on each valid step, even while no region is in the
            // foreground, and is then paid out one interval per refill.
            m_growthAccumulators[toInt(type)] += dt;
        }
    }
    if (tracker.foregroundRegions().empty()) {
        return;
    }

    // The queue is refilled only once empty, so a queue longer than the budget is worked off over
    // later ticks before any type can become due again.
    if (m_dueQueue.empty()) {
        std::set<BlockType> due;
        for (const auto& [type, c] : catalog.classes()) {
            if (!c.hasPlant()) {
                continue;
            }
            double& accumulated = m_growthAccumulators[toInt(type)];
            // One interval per refill: a backlog makes the type due again next time.
            if (accumulated >= c.plantProperties->growthIntervalSeconds) {
                // Example: interval 10 and 25 accumulated leave 15 and make the type due; the next
                // refill takes it to 5 and makes it due again.
                accumulated -= c.plantProperties->growthIntervalSeconds;
                due.insert(type);
            }
        }
        if (!due.empty()) {
            for (const ActiveRegionPos& region : tracker.foregroundRegions()) {
                const auto bucket = m_plantsByRegion.find(region);
                if (bucket == m_plantsByRegion.end()) {
                    continue;
                }
                for (const BlockPos& p : bucket->second) {
                    // Only positions whose current block is of a due type are queued; the block is
                    // read again when its turn comes.
                    if (isInsideWorld(world, p) && due.count(world.getBlock(p).type()) != 0) {
                        m_dueQueue.push_back(p);
                    }
                }
            }
        }
        if (m_dueQueue.empty()) {
            return;
        }
    }

    const auto report = [&onBlockChanged](const BlockData& b) {
        if (onBlockChanged) {
            onBlockChanged(b);
        }
    };
    std::vector<BlockPos> dropped;
    // Only plants that reach a step count against the budget; skipped and dropped positions do
    // not.
    while (m_processedThisTick < maxPlantsPerTick && !m_dueQueue.empty()) {
        const BlockPos p = m_dueQueue.front();
        m_dueQueue.pop_front();
        // Left the foreground since it was queued: skipped this time only.
        if (tracker.levelOf(tracker.regionOfBlock(p)) != ActivityLevel::Foreground) {
            continue;
        }
        // Positions outside the world, or no longer holding a plant type, are forgotten rather
        // than stepped.
        if (!isInsideWorld(world, p)) {
            dropped.push_back(p);
            continue;
        }
        const BlockData plant = world.getBlock(p);
        const PlantProperties* props = plantPropertiesOf(catalog, plant.type());
        if (props == nullptr) {
            dropped.push_back(p);
            continue;
        }
        ++m_processedThisTick;

        const BlockPos s(p.x, p.y - 1, p.z);
        // Without soil below, the plant is killed at once, whatever its water or stress.
        if (!isInsideWorld(world, s) || world.getBlock(s).type() != BlockType::Soil) {
            const BlockData dead = killed(plant);
            world.setBlock(dead);
            report(dead);
            dropped.push_back(p);
            continue;
        }

        BlockData soil = world.getBlock(s);
        // The soil's word is kept to tell afterwards whether drawing water or paying the cost
        // changed it.
        const PackedBlock soilBefore = soil.word;
        std::int32_t water = plant.moisture();
        std::int32_t growth = plant.quantity();
        std::int32_t stress = plant.plantStress();
        const std::int32_t cost = props->waterPerStep;
        const auto recover = [&] {
            if (stress > 0) {
                stress = std::max(0, stress - props->stressRecoveryPerStep);
            }
        };
        bool dies = false;

        // Stored water pays the cost first; a plant already at growth 255 keeps its water and only
        // recovers stress.
        if (water >= cost) {
            recover();
            if (growth < 255) {
                water -= cost;
                growth = std::min(255, growth + props->growthPerStep);
                if (cost > 0 && onConsume) {
                    onConsume(p, cost);
                }
            }
        } else {
            // The soil is topped up from fluid around, then must hold at least the required
            // moisture; the cost then comes out of the soil, not the plant's water.
            drawSoilWater(world, p, soil, props->requiredSoilMoisture, catalog, onBlockChanged);
            const std::int32_t moisture = soil.moisture();
            if (moisture < props->requiredSoilMoisture) {
                // Example: with stressPerDryStep 64 a dry plant goes 64, 128, 192, then 255
                // (clamped from 256) and dies on that fourth dry step.
                stress = std::min(255, stress + props->stressPerDryStep);
                dies = stress >= 255;
            } else {
                recover();
                if (growth < 255) {
                    soil.setMoisture(toByte(std::max(0, moisture - cost)));
                    growth = std::min(255, growth + props->growthPerStep);
                    if (cost > 0 && onConsume) {
                        onConsume(p, cost);
                    }
                }
            }
        }

        // A dying plant loses its state and is dropped; a living one gets its new water, growth
        // and stress, each clamped to a byte.
        BlockData after = plant;
        if (dies) {
            after = killed(plant);
            dropped.push_back(p);
        } else {
            after.setMoisture(toByte(water));
            after.setQuantity(toByte(growth));
            after.setPlantStress(toByte(stress));
        }
        // Soil is written before the plant, and each only when its word changed, so unchanged
        // blocks are neither written nor reported.
        if (soil.word != soilBefore) {
            world.setBlock(soil);
            report(soil);
        }
        if (after.word != plant.word) {
            world.setBlock(after);
            report(after);
        }
    }

    // Dropped positions leave the index only after the budget is spent; a killed plant already
    // reported through onBlockChanged may be gone by then, which changes nothing.
    for (const BlockPos& p : dropped) {
        removePlant(p, tracker);
    }
}

} // namespace Mossgrid
