/*
 * Runs water flow and moisture over a circular set of active block positions. Activations wait in
 * m_pending under the mutex until a step or an observer merges them into m_active. A step takes
 * the next entries after the cursor, runs the fluid rules and then the moisture rules over them,
 * and gathers every position a change should revisit in m_wake. collectWoken then makes one
 * sorted, distinct list of those positions, and mergeAfterStep puts the taken entries back only
 * where they were woken or activated again. The world is read and written outside the lock; only
 * the bookkeeping of the active set is locked.
 */
#include "core/MaterialSimulation.h"

#include "core/Box.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mossgrid {

namespace {

// Used to drop the coordinates of a region that would run past the int32 range.
bool fitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Quantity and moisture are stored in a byte, so sums outside 0 to 255 saturate.
std::uint8_t toByte(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// A fluid cell's moisture mirrors its quantity.
void setFluidLevel(BlockData& b, std::int32_t quantity) {
    b.setQuantity(toByte(quantity));
    b.setMoisture(toByte(quantity));
}

} // namespace

// Clearing m_hasCursor is enough: the stale m_cursor is read only while the flag is set.
void MaterialSimulation::reset() {
    std::lock_guard lock(m_mutex);
    m_active.clear();
    m_pending.clear();
    m_typeAccumulators.clear();
    m_hasCursor = false;
    m_secondAccumulator = 0.0;
}

void MaterialSimulation::activateRegion(const BlockPos& centre, std::int32_t radius) {
    if (radius < 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // Wide loops: a region reaching past the int32 range keeps only the
    // positions that exist.
    const std::int64_t r = radius;
    // Each queued entry carries the current m_elapsed; radius 1 queues 27 entries, duplicates of
    // active positions included.
    for (std::int64_t x = centre.x - r; x <= centre.x + r; ++x) {
        for (std::int64_t y = centre.y - r; y <= centre.y + r; ++y) {
            for (std::int64_t z = centre.z - r; z <= centre.z + r; ++z) {
                if (!fitsInt32(x) || !fitsInt32(y) || !fitsInt32(z)) {
                    continue;
                }
                m_pending.push_back({BlockPos(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                              static_cast<std::int32_t>(z)),
                                     m_elapsed});
            }
        }
    }
    // Many activations between two steps are merged early so that the
    // waiting list stays about as small as the active set.
    if (m_pending.size() > std::max<std::size_t>(4096, m_active.size())) {
        // With 100 active positions, merging starts once more than 4096 entries wait.
        mergePending();
    }
}

namespace {

// Room for `size` items with some to spare: fresh pages of a large list cost
// more than the copying, so the lists are grown rarely and kept.
template <typename List> void reserveAhead(List& list, std::size_t size) {
    // A need of 1000 reserves 1500, so a slowly growing list reallocates rarely.
    if (list.capacity() < size) {
        list.reserve(size + size / 2);
    }
}

// Uses IntPos ordering (y, then x, then z), the order that every sort and merge in this file
// relies on.
bool byPosition(const auto& a, const auto& b) {
    return a.position < b.position;
}

// Face neighbours, for cells inside the world, whose neighbours never overflow.
template <typename Add> void forNeighbours(const BlockPos& p, Add add) {
    add(BlockPos(p.x + 1, p.y, p.z));
    add(BlockPos(p.x - 1, p.y, p.z));
    add(BlockPos(p.x, p.y + 1, p.z));
    add(BlockPos(p.x, p.y - 1, p.z));
    add(BlockPos(p.x, p.y, p.z + 1));
    add(BlockPos(p.x, p.y, p.z - 1));
}

} // namespace

void MaterialSimulation::activateNeighbours(const BlockPos& p, PositionSet& target) {
    // A std::set ignores neighbours that are already present.
    forNeighbours(p, [&target](const BlockPos& n) { target.insert(n); });
}

void MaterialSimulation::mergePending() const {
    if (m_pending.empty()) {
        return;
    }
    // Stable: of repeated activations the first one's time counts, as does
    // an active position's own.
    std::stable_sort(m_pending.begin(), m_pending.end(), byPosition<ActiveEntry, ActiveEntry>);
    m_items.clear();
    for (const ActiveEntry& e : m_pending) {
        // Keeps the first entry of each run of equal positions, which after the stable sort is the
        // one queued earliest.
        if (m_items.empty() || m_items.back().entry.position != e.position) {
            m_items.push_back({e, ActivePositionSet::Merge::InsertIfAbsent});
        }
    }
    m_active.merge(m_items);
    // Cleared only after the merge and under the caller's lock, so no activation queued in between
    // can be lost.
    m_pending.clear();
}

void MaterialSimulation::collectWoken() {
    std::vector<BlockPos>& centres = m_wake.centres;
    // Sorted and distinct centres give shifted layers that are sorted and distinct as well, which
    // set_union needs.
    std::sort(centres.begin(), centres.end());
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    m_woken.assign(m_wake.single.begin(), m_wake.single.end());
    std::sort(m_woken.begin(), m_woken.end());
    m_woken.erase(std::unique(m_woken.begin(), m_woken.end()), m_woken.end());

    // A sorted list moved by a fixed offset stays sorted: the centres and
    // each of their neighbour layers are merged in one after the other.
    static constexpr std::int32_t offsets[7][3] = {{0, 0, 0},  {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                   {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const auto& d : offsets) {
        m_shifted.resize(centres.size());
        for (std::size_t i = 0; i < centres.size(); ++i) {
            // Centre (5, 2, 7) with offset (0, -1, 0) yields (5, 1, 7).
            m_shifted[i] = BlockPos(centres[i].x + d[0], centres[i].y + d[1], centres[i].z + d[2]);
        }
        m_scratch.clear();
        reserveAhead(m_scratch, m_woken.size() + m_shifted.size());
        // The union of two sorted, distinct ranges is sorted and distinct, so after the seven
        // passes m_woken holds each single position, each centre and each of their face neighbours
        // once.
        std::set_union(m_woken.begin(), m_woken.end(), m_shifted.begin(), m_shifted.end(),
                       std::back_inserter(m_scratch));
        // Swapping rather than copying keeps the memory of both buffers for the next pass and
        // step.
        m_woken.swap(m_scratch);
    }
}

void MaterialSimulation::mergeAfterStep() {
    mergePending();
    // A taken position keeps its visit time wherever it comes back: woken,
    // or activated again during the step; otherwise it leaves. A woken
    // position that is not active starts at the present time.
    using Merge = ActivePositionSet::Merge;
    m_items.clear();
    auto t = m_taken.begin();
    auto w = m_woken.begin();
    // Walks both lists like a merge of two ascending lists, comparing their heads by position.
    while (t != m_taken.end() || w != m_woken.end()) {
        if (w == m_woken.end() || (t != m_taken.end() && t->position < *w)) {
            // Taken and not woken: the entry comes back only if the position was activated again
            // during the step.
            m_items.push_back({*t++, Merge::UpdateIfHeld});
        } else if (t != m_taken.end() && t->position == *w) {
            // Taken and woken: the entry returns with its visit time, which the moisture pass may
            // have just updated.
            m_items.push_back({*t++, Merge::Replace});
            ++w;
        } else {
            // Woken and not taken: a new entry at the present time, unless the position is already
            // active.
            m_items.push_back({{*w++, m_elapsed}, Merge::InsertIfAbsent});
        }
    }
    m_active.merge(m_items);
}

std::size_t MaterialSimulation::activeCount() const {
    std::lock_guard lock(m_mutex);
    // Merging first makes observers see the activations queued since the last step.
    mergePending();
    return m_active.size();
}

bool MaterialSimulation::isActive(const BlockPos& position) const {
    std::lock_guard lock(m_mutex);
    mergePending();
    return m_active.contains(position);
}

std::vector<BlockPos> MaterialSimulation::activePositions() const {
    std::lock_guard lock(m_mutex);
    mergePending();
    std::vector<BlockPos> positions;
    positions.reserve(m_active.size());
    m_active.forEach([&](const ActiveEntry& e) { positions.push_back(e.position); });
    return positions;
}

double MaterialSimulation::elapsed() const {
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

std::optional<BlockPos> MaterialSimulation::cursor() const {
    std::lock_guard lock(m_mutex);
    if (!m_hasCursor) {
        return std::nullopt;
    }
    return m_cursor;
}

bool MaterialSimulation::isInside(const World& world, const BlockPos& p) {
    const Gl::Point point{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    return point.isInside(world.getBounds());
}

const WorldClass& MaterialSimulation::StepContext::classOf(BlockType t) const {
    // The table is filled for all 256 ids at the start of each step, so a lookup is one array
    // read.
    const WorldClass* c = classes[static_cast<std::uint8_t>(t)];
    return c != nullptr ? *c : catalog.get(t);
}

void MaterialSimulation::write(StepContext& ctx, const BlockData& block) {
    // The world is changed before the callback runs, so the callback sees the new block in place.
    ctx.world.setBlock(block);
    if (ctx.onBlockChanged) {
        ctx.onBlockChanged(block);
    }
}

void MaterialSimulation::step(World& world, const BlockChangedCallback& onBlockChanged, double dt,
                              const WorldCatalog& catalog, std::size_t maxBlocks,
                              const EvaporationCallback& onEvaporation) {
    // A broken clock must not poison the timers (a NaN would stop every
    // second tick for good), so such a step does nothing.
    if (!std::isfinite(dt) || dt <= 0.0) {
        // Returns before m_elapsed changes, so the visit times stay as they were.
        return;
    }

    // The next positions after the cursor, in circular order, leave the set.
    m_taken.clear();
    m_wake.clear();
    {
        std::lock_guard lock(m_mutex);
        // Advanced under the lock, so activations made from this step's callbacks carry the new
        // time.
        m_elapsed += dt;
        mergePending();
        // With maxBlocks 0 nothing is taken and the cursor does not move.
        const std::size_t n = std::min(m_active.size(), maxBlocks);
        if (n > 0) {
            m_cursor = m_active.takeAfter(m_hasCursor ? &m_cursor : nullptr, n, m_taken);
            m_hasCursor = true;
        }
    }

    const double t = m_secondAccumulator + dt;
    // From an accumulator of 0.7, dt 0.4 gives t = 1.1, a tick, and leaves 0.1; a dt of 2.5 still
    // ticks only once and keeps 1.5, so the next step ticks as well.
    const bool secondTick = t >= 1.0;
    m_secondAccumulator = secondTick ? t - 1.0 : t;

    // Filled for every type of the catalog that has moisture; a type missing from it never dries.
    std::map<BlockType, bool> dry;
    for (const auto& [type, cls] : catalog.classes()) {
        if (!cls.hasMoisture()) {
            continue;
        }
        double& acc = m_typeAccumulators[type];
        acc += dt;
        const double interval = cls.moistureProperties->dryingIntervalSeconds;
        // Every drying timer runs on each step, but a type dries only on a second tick once its
        // own timer reaches its interval. With interval 3 and dt 1, it dries on every third step,
        // and the subtraction keeps any overshoot.
        const bool dries = secondTick && interval > 0.0 && acc >= interval;
        if (dries) {
            acc -= interval;
        }
        dry[type] = dries;
    }

    StepContext ctx{world, catalog, m_wake, onBlockChanged, onEvaporation};
    for (int id = 0; id < 256; ++id) {
        ctx.classes[id] = catalog.find(static_cast<BlockType>(id));
    }

    // Downwards, so that water falls through a column of active cells in one step.
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it) {
        const BlockPos& p = it->position;
        // Such a position is skipped and never woken, so it leaves the set at the end of the step.
        if (!isInside(world, p)) {
            continue;
        }
        // Read afresh, because an earlier cell of this step may have flowed into this block.
        BlockData b = world.getBlock(p);
        const WorldClass& cls = ctx.classOf(b.type());
        if (!cls.hasFluid()) {
            continue;
        }
        // Comparing the packed word means an untouched cell is neither written nor reported;
        // fluidStep writes its neighbours itself and leaves the source to the caller.
        const PackedBlock before = b.word;
        fluidStep(ctx, p, b, *cls.fluidProperties);
        if (b.word != before) {
            write(ctx, b);
        }
    }

    // Runs after all flow, so moisture sees where the water has gone in this step.
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it) {
        const BlockPos& p = it->position;
        if (!isInside(world, p)) {
            continue;
        }
        BlockData b = world.getBlock(p);
        const WorldClass& cls = ctx.classOf(b.type());
        if (!cls.hasMoisture()) {
            continue;
        }
        // Waking keeps the taken entry, with its old visit time, through mergeAfterStep, so its
        // time alone keeps growing.
        if (!secondTick) {
            // Worked once per simulated second; stays active meanwhile.
            m_wake.wake(p);
            continue;
        }
        // Last visited at 10.0 and now at 13.5 gives since = 3.5, so absorption catches up for the
        // time the cell was left alone.
        double since = m_elapsed - it->lastVisit;
        it->lastVisit = m_elapsed;
        if (since <= 1.0) {
            since = 1.0;
        }
        const auto d = dry.find(b.type());
        const PackedBlock before = b.word;
        moistureStep(ctx, p, b, *cls.moistureProperties, d != dry.end() && d->second, since);
        if (b.word != before) {
            write(ctx, b);
        }
    }

    collectWoken();
    std::lock_guard lock(m_mutex);
    mergeAfterStep();
}

void MaterialSimulation::fluidStep(StepContext& ctx, const BlockPos& p, BlockData& source,
                                   const FluidProperties& fluid) {
    const std::int32_t q = source.quantity();
    if (q == 0) {
        return;
    }
    bool moved = false;
    const BlockPos below(p.x, p.y - 1, p.z);
    const bool belowInside = isInside(ctx.world, below);

    if (belowInside) {
        BlockData plant = ctx.world.getBlock(below);
        if (ctx.classOf(plant.type()).hasPlant()) {
            // The plant below soaks up as much as its moisture byte has room for: quantity 40 over
            // moisture 230 drips 25 and leaves 15.
            const std::int32_t drip = std::min(q, 255 - std::int32_t{plant.moisture()});
            if (drip > 0) {
                plant.setMoisture(toByte(plant.moisture() + drip));
                setFluidLevel(source, q - drip);
                write(ctx, plant);
                ctx.woken.wake(below);
                moved = true;
            }
        }
    }

    // Uses what is left after the drip; a plant below is not empty and not of this type, so
    // nothing flows into it.
    if (flowInto(ctx, source, below, fluid.maxFlowDown)) {
        moved = true;
    }

    if (!moved) {
        // Water resting on water levels out completely; on anything else it
        // keeps a reserve and leaves small differences alone.
        std::int32_t reserve = fluid.spreadReserve;
        std::int32_t minDifference = fluid.spreadMinDifference;
        // Resting on the same fluid, the cell spreads everything and treats any difference as
        // worth evening out.
        if (belowInside && ctx.world.getBlock(below).type() == source.type()) {
            reserve = 0;
            minDifference = 0;
        }
        const std::int32_t level = source.quantity();
        // level is taken before spreading starts, and every limit below is measured against it.
        const Candidates candidates = spreadCandidates(ctx, p, source.type(), level, minDifference);
        if (candidates.count == 0) {
            return;
        }
        const std::int32_t count = candidates.count;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t current = source.quantity();
            // Only the amount above the reserve may leave.
            const std::int32_t u = current - reserve;
            if (u <= 0) {
                break;
            }
            const std::int32_t remaining = count - i;
            // Ceiling division splits what may leave evenly among the candidates still to be
            // served: u = 10 over 3 gives 4, and the rest is split between the remaining 2.
            const std::int32_t share = (u + remaining - 1) / remaining;
            const std::int32_t key = candidates.items[i].second;
            // Settling: a share never exceeds half of what the candidate lacks
            // beyond the minimum difference, and never lifts the receiver to the
            // giver's present level. Without this two nearly equal cells hand
            // their surplus back and forth for ever.
            const std::int32_t halfGap = (level - key - minDifference) / 2;
            const std::int32_t belowGiver = current - key - 1;
            // With level 20, a candidate holding 10, minDifference 2 and current 20: halfGap 4,
            // belowGiver 9, so at most 4 moves.
            const std::int32_t limit = std::min({fluid.maxFlowSideways, share, halfGap, belowGiver});
            if (flowInto(ctx, source, candidates.items[i].first, limit)) {
                moved = true;
            }
        }
        // A cell that moved nothing and still holds water is not woken, so it leaves the active
        // set until something else wakes it.
        if (source.quantity() > 0 && !moved) {
            return;
        }
    }

    // A cell that moved water stays active, and its neighbours with it, to keep settling.
    if (source.quantity() > 0) {
        ctx.woken.wakeAround(p);
    } else {
        // Emptied: the caller's word comparison then writes the empty block.
        source = BlockData(p, BlockType::Empty);
    }
}

bool MaterialSimulation::flowInto(StepContext& ctx, BlockData& source, const BlockPos& target,
                                  std::int32_t limit) {
    const std::int32_t available = source.quantity();
    if (available == 0 || !isInside(ctx.world, target)) {
        return false;
    }
    const BlockData t = ctx.world.getBlock(target);
    std::int32_t amount = 0;
    if (!t.isEmpty()) {
        // Only a block of the same fluid type can receive; anything else stops the flow.
        if (t.type() != source.type() || !ctx.classOf(t.type()).hasFluid()) {
            return false;
        }
        // Limited by the room left in the target's quantity byte.
        amount = std::min({limit, available, 255 - std::int32_t{t.quantity()}});
    } else {
        amount = std::min(limit, available);
    }
    if (amount <= 0) {
        return false;
    }
    setFluidLevel(source, available - amount);
    // An empty target becomes a new block of the source's type at the target position.
    BlockData next = t.isEmpty() ? BlockData(target, source.type()) : t;
    setFluidLevel(next, (t.isEmpty() ? 0 : std::int32_t{t.quantity()}) + amount);
    write(ctx, next);
    // Waking the target and its neighbours lets the water continue from there in a later step.
    ctx.woken.wakeAround(target);
    return true;
}

MaterialSimulation::Candidates MaterialSimulation::spreadCandidates(StepContext& ctx, const BlockPos& p,
                                                                    BlockType type, std::int32_t quantity,
                                                                    std::int32_t minDifference) {
    const BlockPos sides[4] = {
        BlockPos(p.x + 1, p.y, p.z),
        BlockPos(p.x - 1, p.y, p.z),
        BlockPos(p.x, p.y, p.z + 1),
        BlockPos(p.x, p.y, p.z - 1),
    };
    // The preferred direction varies from cell to cell without a random source.
    const std::uint32_t first =
        (static_cast<std::uint32_t>(p.x) ^ (static_cast<std::uint32_t>(p.z) << 1)) & 3u;

    Candidates candidates;
    for (std::uint32_t k = 0; k < 4; ++k) {
        // Counts round the four sides from first: x = 3 and z = 1 give (3 ^ 2) & 3 = 1, so -x is
        // tried first.
        const BlockPos& n = sides[(first + k) & 3u];
        if (!isInside(ctx.world, n)) {
            continue;
        }
        const BlockData b = ctx.world.getBlock(n);
        if (b.isEmpty()) {
            // An empty side counts as holding 0, so it qualifies once quantity exceeds
            // minDifference.
            if (minDifference < quantity) {
                candidates.items[candidates.count++] = {n, 0};
            }
        } else if (b.type() == type && ctx.classOf(b.type()).hasFluid()) {
            // A side of the same fluid qualifies only when it lies more than minDifference below.
            if (minDifference + std::int32_t{b.quantity()} < quantity) {
                candidates.items[candidates.count++] = {n, b.quantity()};
            }
        }
    }
    // Stable, so sides with equal quantities keep the rotated order from first.
    std::stable_sort(candidates.items, candidates.items + candidates.count,
                     [](const Candidate& a, const Candidate& b) { return a.second < b.second; });
    return candidates;
}

void MaterialSimulation::moistureStep(StepContext& ctx, const BlockPos& p, BlockData& cell,
                                      const MoistureProperties& props, bool dry, double since) {
    const std::int32_t m = cell.moisture();

    BlockPos sources[6];
    int sourceCount = 0;
    std::int64_t total = 0;
    bool hasWick = false;
    BlockData wick;
    // The block below is not looked at: water and wicking reach this cell only from its four sides
    // and from above.
    const BlockPos around[5] = {
        BlockPos(p.x - 1, p.y, p.z), BlockPos(p.x + 1, p.y, p.z), BlockPos(p.x, p.y + 1, p.z),
        BlockPos(p.x, p.y, p.z - 1), BlockPos(p.x, p.y, p.z + 1),
    };
    for (const BlockPos& n : around) {
        if (!isInside(ctx.world, n)) {
            continue;
        }
        const BlockData b = ctx.world.getBlock(n);
        const WorldClass& cls = ctx.classOf(b.type());
        if (cls.hasFluid() && b.quantity() > 0) {
            sources[sourceCount++] = n;
            total += b.quantity();
        } else if (cls.hasMoisture()) {
            // Keeps the wettest moisture neighbour; of equal ones, the first found wins.
            if (!hasWick || b.moisture() > wick.moisture()) {
                wick = b;
                hasWick = true;
            }
        }
    }

    // Water standing on a plant that stands on this cell reaches it too.
    const BlockPos plantPos(p.x, p.y + 1, p.z);
    const BlockPos overPlant(p.x, p.y + 2, p.z);
    if (isInside(ctx.world, plantPos) && isInside(ctx.world, overPlant)) {
        const BlockData plant = ctx.world.getBlock(plantPos);
        if (ctx.classOf(plant.type()).hasPlant()) {
            const BlockData water = ctx.world.getBlock(overPlant);
            if (ctx.classOf(water.type()).hasFluid() && water.quantity() > 0) {
                // At most six sources: the five neighbours and the water over the plant.
                sources[sourceCount++] = overPlant;
                total += water.quantity();
            }
        }
    }

    if (total > 0 && m < props.capacity) {
        const std::int64_t room = props.capacity - m;
        // The accumulator carries the fraction left over from earlier steps in 255ths. With total
        // 40, rate 0.01, since 2 and accumulator 128: raw = 0.8 + 0.502 = 1.302, so 1 is absorbed
        // and 0.302 is kept as 77.
        double raw =
            static_cast<double>(total) * props.absorptionRate * since + cell.absorptionAccumulator() / 255.0;
        if (std::isnan(raw)) {
            raw = 0.0;
        }
        // Compare in double before converting: raw may be huge or infinite.
        const double cap = static_cast<double>(std::min(room, total));
        // Never more than the room left or the water on hand; a raw at or above the cap takes the
        // cap.
        std::int64_t amount = raw >= cap  ? static_cast<std::int64_t>(cap)
                              : raw > 0.0 ? static_cast<std::int64_t>(std::floor(raw))
                                          : 0;
        std::int64_t absorbed = 0;
        for (int i = 0; i < sourceCount; ++i) {
            const BlockPos& s = sources[i];
            if (amount <= 0) {
                break;
            }
            BlockData water = ctx.world.getBlock(s);
            const std::int64_t take = std::min<std::int64_t>(amount, water.quantity());
            const std::int32_t left = static_cast<std::int32_t>(water.quantity() - take);
            // A drained source is replaced by an empty block rather than left as fluid holding
            // zero.
            if (left == 0) {
                water = BlockData(s, BlockType::Empty);
            } else {
                setFluidLevel(water, left);
            }
            write(ctx, water);
            ctx.woken.wake(s);
            amount -= take;
            absorbed += take;
        }
        // Clamped into the byte: below 0 stores 0, above 1 stores 255.
        const double rest = raw - static_cast<double>(absorbed);
        std::uint8_t acc = 0;
        if (rest < 0.0) {
            acc = 0;
        } else if (rest > 1.0) {
            acc = 255;
        } else {
            acc = static_cast<std::uint8_t>(std::lround(255.0 * rest));
        }
        cell.setAbsorptionAccumulator(acc);
        cell.setMoisture(toByte(static_cast<std::int32_t>(m + absorbed)));
        // A cell that absorbed water neither wicks nor dries in the same step.
        if (absorbed > 0) {
            ctx.woken.wakeAround(p);
            return;
        }
    }

    bool wickedIn = false;
    // Draws from the wettest neighbour only when it is more than wickThreshold wetter: with 50
    // against 10 and a threshold of 20, it draws.
    if (hasWick && std::int32_t{wick.moisture()} > props.wickThreshold + std::int32_t{cell.moisture()}) {
        // Continuing that case with wickAmount 5 and capacity 100: min(5, 50, 90) moves 5.
        const std::int32_t amount = std::min({props.wickAmount, std::int32_t{wick.moisture()},
                                              props.capacity - std::int32_t{cell.moisture()}});
        if (amount >= 1) {
            wick.setMoisture(toByte(wick.moisture() - amount));
            cell.setMoisture(toByte(cell.moisture() + amount));
            write(ctx, wick);
            ctx.woken.wakeAround(wick.position);
            wickedIn = true;
        }
    }

    // Drying removes one unit at a time, and only in a step in which nothing wicked in.
    if (!wickedIn && dry && cell.moisture() > 0) {
        cell.setMoisture(static_cast<std::uint8_t>(cell.moisture() - 1));
        if (ctx.onEvaporation) {
            ctx.onEvaporation(p, 1);
        }
    }

    // A cell with no water around it and no moisture left is not woken, so it drops out of the
    // set.
    if (total > 0 || cell.moisture() > 0) {
        ctx.woken.wakeAround(p);
    }
}

} // namespace Mossgrid
