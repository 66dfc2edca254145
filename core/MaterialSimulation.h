#pragma once

#include "core/ActivePositionSet.h"
#include "core/BlockData.h"
#include "core/BlockType.h"
#include "core/IntPos.h"
#include "core/WorldClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Mossgrid {

class World;
class WorldCatalog;

// Water flow and moisture over a set of active block positions. Only active
// positions are looked at; every change wakes the positions around it, and a
// position that has nothing left to do drops out of the set.
//
// Calls of step and reset must not overlap (one thread drives them); step
// runs under the owner's world mutex. activateRegion may be called from any
// thread, including from the callbacks of a running step.
class MaterialSimulation {
public:
    using PositionSet = std::set<BlockPos>;
    // Called after every block that a step writes into the world.
    using BlockChangedCallback = std::function<void(const BlockData&)>;
    // Called once per unit of moisture that dries out of a block (amount 1).
    using EvaporationCallback = std::function<void(const BlockPos&, std::int32_t)>;

    MaterialSimulation() = default;
    ~MaterialSimulation() = default;
    MaterialSimulation(const MaterialSimulation&) = delete;
    MaterialSimulation& operator=(const MaterialSimulation&) = delete;

    // Forgets every active position, the visit times and the drying timers;
    // the simulated time keeps running.
    void reset();

    // Wakes the cube of side 2 * radius + 1 around centre; a negative radius
    // wakes nothing. Positions outside the world are dropped by the next step.
    void activateRegion(const BlockPos& centre, std::int32_t radius);

    // Adds the six face neighbours of position to target. Takes no lock.
    static void activateNeighbours(const BlockPos& position, PositionSet& target);

    // Advances the simulation by dt seconds over at most maxBlocks active
    // positions, taken in circular order after the last one taken. Either
    // callback may be empty. A dt that is not finite and positive changes
    // nothing at all.
    void step(World& world, const BlockChangedCallback& onBlockChanged, double dt,
              const WorldCatalog& catalog, std::size_t maxBlocks,
              const EvaporationCallback& onEvaporation = {});

    // Observers (locked).
    std::size_t activeCount() const;
    bool isActive(const BlockPos& position) const;
    std::vector<BlockPos> activePositions() const;
    double elapsed() const;
    // The position taken last; empty before the first and after reset.
    std::optional<BlockPos> cursor() const;
    // Changed by step only; read it from the thread that steps.
    double secondAccumulator() const { return m_secondAccumulator; }

private:
    // An active position and the simulated time it was last visited (its
    // moisture works out how long it was left alone from that).
    using ActiveEntry = ActivePositionSet::Entry;
    using EntryList = std::vector<ActiveEntry>;

    // The positions a step wakes: single ones, and centres that wake
    // themselves and their six face neighbours. Collected as lists and made
    // into one sorted list when the step ends.
    struct WakeList {
        std::vector<BlockPos> single;
        std::vector<BlockPos> centres;

        void wake(const BlockPos& p) { single.push_back(p); }
        // A flowing cell often wakes the same centre twice in a row.
        void wakeAround(const BlockPos& p) {
            if (centres.empty() || centres.back() != p) {
                centres.push_back(p);
            }
        }
        void clear() {
            single.clear();
            centres.clear();
        }
    };

    using Candidate = std::pair<BlockPos, std::int32_t>;
    struct Candidates {
        Candidate items[4];
        std::int32_t count = 0;
    };

    // What the rules of one step share: the world, the catalog, the
    // positions to wake when the step ends and the callbacks.
    struct StepContext {
        World& world;
        const WorldCatalog& catalog;
        WakeList& woken;
        const BlockChangedCallback& onBlockChanged;
        const EvaporationCallback& onEvaporation;
        // The catalog's records by type id, looked up once per step; an
        // unknown type still goes to the catalog (which throws).
        const WorldClass* classes[256] = {};

        const WorldClass& classOf(BlockType t) const;
    };

    static bool isInside(const World& world, const BlockPos& p);
    static void write(StepContext& ctx, const BlockData& block);

    // Merges the activations waiting in m_pending into m_active; the first
    // visit time of a position stays. Caller holds m_mutex.
    void mergePending() const;
    // The woken positions of a step, ascending and distinct, in m_woken.
    void collectWoken();
    // Ends a step: the woken and newly activated positions join the active
    // ones; a taken position stays (with its visit time) only if woken or
    // activated again. Caller holds m_mutex.
    void mergeAfterStep();

    void fluidStep(StepContext& ctx, const BlockPos& p, BlockData& source, const FluidProperties& fluid);
    bool flowInto(StepContext& ctx, BlockData& source, const BlockPos& target, std::int32_t limit);
    // Side neighbours of p that a cell of `type` holding `quantity` may spread
    // into, driest first, each with its quantity.
    Candidates spreadCandidates(StepContext& ctx, const BlockPos& p, BlockType type, std::int32_t quantity,
                                std::int32_t minDifference);
    void moistureStep(StepContext& ctx, const BlockPos& p, BlockData& cell, const MoistureProperties& props,
                      bool dry, double since);

    mutable std::mutex m_mutex;
    // Activations wait in m_pending (in call order) until a step or an
    // observer merges them into m_active.
    mutable ActivePositionSet m_active;
    mutable EntryList m_pending;
    BlockPos m_cursor;
    bool m_hasCursor = false;
    double m_secondAccumulator = 0.0;
    double m_elapsed = 0.0;
    std::map<BlockType, double> m_typeAccumulators;

    // Working lists of step, kept to reuse their memory.
    EntryList m_taken;
    WakeList m_wake;
    std::vector<BlockPos> m_woken;
    std::vector<BlockPos> m_scratch;
    std::vector<BlockPos> m_shifted;
    mutable std::vector<ActivePositionSet::Item> m_items;
};

} // namespace Mossgrid
