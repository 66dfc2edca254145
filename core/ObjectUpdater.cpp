#include "core/ObjectUpdater.h"

#include "core/World.h"
#include "core/WorldCatalog.h"
#include "core/WorldObject.h"

#include "util/Logger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace Mossgrid {

namespace {

// Solid flags of all 256 type ids. A type the catalog does not know (a
// foreign or corrupted word) counts as solid, like the world counts it as
// opaque; looking it up would throw and end the engine thread.
bool isSolid(BlockType t) {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> flags{};
        const WorldCatalog& catalog = WorldCatalog::instance();
        for (int id = 0; id < 256; ++id) {
            const WorldClass* c = catalog.find(static_cast<BlockType>(id));
            flags[static_cast<std::size_t>(id)] = c == nullptr || c->solid;
        }
        return flags;
    }();
    return table[static_cast<std::uint8_t>(t)];
}

// An inclusive range of block coordinates on one axis.
struct Range {
    std::int32_t from;
    std::int32_t to;
};

// Cells from N(min) to N(max), halves rounded away from zero. The values are
// cut to just beyond the world's bounds first: cells outside never count, and
// a wild position (huge or NaN) must not make the loops run away.
Range axisRange(float lo, float hi, float boundsLo, float boundsHi) {
    if (std::isnan(lo) || std::isnan(hi)) {
        return {1, 0};
    }
    const double limitLo = std::floor(static_cast<double>(boundsLo)) - 2.0;
    const double limitHi = std::ceil(static_cast<double>(boundsHi)) + 2.0;
    const auto cut = [&](float v) {
        return static_cast<std::int32_t>(std::llround(std::clamp(static_cast<double>(v), limitLo, limitHi)));
    };
    return {cut(lo), cut(hi)};
}

struct CellRanges {
    Range x, y, z;
};

CellRanges cellRanges(const Gl::Box& box, const Gl::Box& bounds) {
    const Gl::Point lo = box.min(), hi = box.max();
    const Gl::Point bLo = bounds.min(), bHi = bounds.max();
    return {axisRange(lo.x, hi.x, bLo.x, bHi.x), axisRange(lo.y, hi.y, bLo.y, bHi.y),
            axisRange(lo.z, hi.z, bLo.z, bHi.z)};
}

// Visits the cells of the ranges whose centres lie inside the world's bounds,
// x outer, then y, then z inner, calling f(position, word).
//
// Every search runs for every moving object each tick, so the block-to-cell
// mapping is worked out once per coordinate of each axis instead of once per
// cell: the cell index is a sum of one term per axis, and the mapping of the
// world's lowest corner is grid item (0, 0, 0), cell 0.
class CellVisitor {
public:
    explicit CellVisitor(const World& world) : world(world), bounds(world.getBounds()) {}

    template <typename F> void visit(const CellRanges& r, F&& f) {
        if (!prepare(x, r.x, 0) || !prepare(y, r.y, 1) || !prepare(z, r.z, 2)) {
            visitEachCell(r, f);
            return;
        }
        GridItemPos lastPos;
        const GridItem* lastItem = nullptr;
        bool looked = false;
        for (std::int32_t i = 0; i < x.count; ++i) {
            if (!x.inside[i]) {
                continue;
            }
            for (std::int32_t j = 0; j < y.count; ++j) {
                if (!y.inside[j]) {
                    continue;
                }
                for (std::int32_t k = 0; k < z.count; ++k) {
                    if (!z.inside[k]) {
                        continue;
                    }
                    const GridItemPos itemPos(x.item[i], y.item[j], z.item[k]);
                    if (!looked || !(itemPos == lastPos)) {
                        lastItem = world.getGridItem(itemPos);
                        lastPos = itemPos;
                        looked = true;
                    }
                    const PackedBlock word =
                        lastItem != nullptr
                            ? lastItem->blocks[static_cast<std::size_t>(x.index[i] + y.index[j] + z.index[k])]
                            : PackedBlock{0};
                    f(BlockPos{x.from + i, y.from + j, z.from + k}, word);
                }
            }
        }
    }

private:
    static constexpr std::int32_t maxSpan = 64;

    struct Axis {
        std::int32_t from = 0;
        std::int32_t count = 0;
        // Only the first `count` entries are set; item and index only where inside.
        std::array<bool, maxSpan> inside;
        std::array<std::int32_t, maxSpan> item;
        std::array<std::int32_t, maxSpan> index;
    };

    // False when the range is too long for the tables; the caller then reads
    // cell by cell.
    bool prepare(Axis& a, const Range& r, int axis) const {
        a.from = r.from;
        a.count = r.to >= r.from ? r.to - r.from + 1 : 0;
        if (a.count > maxSpan) {
            return false;
        }
        const BlockPos corner = world.getMinLimits();
        const GridConfig& config = world.getGridConfig();
        // Cells along one axis: the item is the offset from the lowest corner
        // over the item's extent, the index term the rest times the stride.
        const std::int32_t corner1 = axis == 0 ? corner.x : axis == 1 ? corner.y : corner.z;
        const auto extent = static_cast<std::uint32_t>(axis == 1 ? config.itemHeight : config.itemSize);
        const std::int32_t stride = axis == 2 ? 1 : axis == 0 ? config.itemSize : config.itemSize * config.itemSize;
        for (std::int32_t i = 0; i < a.count; ++i) {
            const std::int32_t v = r.from + i;
            // The other axes at the bounds' centre pass, so this tests one axis.
            Gl::Point probe = bounds.center;
            BlockPos cell = corner;
            if (axis == 0) {
                probe.x = static_cast<float>(v);
                cell.x = v;
            } else if (axis == 1) {
                probe.y = static_cast<float>(v);
                cell.y = v;
            } else {
                probe.z = static_cast<float>(v);
                cell.z = v;
            }
            a.inside[i] = probe.isInside(bounds) && world.containsBlock(cell);
            if (a.inside[i]) {
                const auto offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(v) - corner1);
                const std::uint32_t item = offset / extent;
                a.item[i] = static_cast<std::int32_t>(item);
                a.index[i] = static_cast<std::int32_t>(offset - item * extent) * stride;
            }
        }
        return true;
    }

    template <typename F> void visitEachCell(const CellRanges& r, F& f) const {
        for (std::int32_t cx = r.x.from; cx <= r.x.to; ++cx) {
            for (std::int32_t cy = r.y.from; cy <= r.y.to; ++cy) {
                for (std::int32_t cz = r.z.from; cz <= r.z.to; ++cz) {
                    const Gl::Point centre{static_cast<float>(cx), static_cast<float>(cy),
                                           static_cast<float>(cz)};
                    const BlockPos pos{cx, cy, cz};
                    if (centre.isInside(bounds) && world.containsBlock(pos)) {
                        f(pos, world.getBlock(pos).word);
                    }
                }
            }
        }
    }

    const World& world;
    const Gl::Box& bounds;
    Axis x, y, z;
};

const char* boolText(bool b) {
    return b ? "true" : "false";
}

} // namespace

float waterDepth(const World& world, const Gl::Box& box) {
    const CellRanges r = cellRanges(box, world.getBounds());
    const float bottom = box.center.y - box.size.y * 0.5f;
    float depth = 0.0f;
    CellVisitor(world).visit(r, [&](const BlockPos& pos, PackedBlock word) {
        if (Packed::type(word) != BlockType::Water) {
            return;
        }
        const float candidate = static_cast<float>(Packed::quantity(word)) * 0.88f / 255.0f + 0.12f +
                                (static_cast<float>(pos.y) - 0.5f) - bottom;
        depth = std::max(depth, candidate);
    });
    return depth;
}

ObjectUpdater::ObjectUpdater(World* world, Vennick::LoggerContext* log, bool collisions)
    : world(world), log(log), collisions(collisions) {}

bool ObjectUpdater::updateObject(DynamicObject* object) {
    auto* o = dynamic_cast<MovingObject*>(object);
    if (o == nullptr) {
        return false;
    }
    const float depth = waterDepth(*world, o->getBox(o->position));
    o->inWater = depth >= swimDepth;

    const bool falling = o->walking && !o->onSurface;
    if (falling) {
        const float g = o->inWater ? waterGravity : airGravity;
        const float floor = o->inWater ? waterSpeedFloor : airSpeedFloor;
        o->speed.y = std::max(o->speed.y - g, floor);
    }

    const Gl::Point target = o->position + o->speed * timeStep;
    bool moved = false;
    if (!(target == o->position)) {
        moved = moveObject(o, target);
    }
    return moved || falling;
}

bool ObjectUpdater::moveObject(MovingObject* o, const Gl::Point& t) {
    const Gl::Point p = o->position;
    const bool tracing = log != nullptr && log->passes(Vennick::LogTrace);
    if (log != nullptr) {
        log->log(Vennick::LogDetail, [&](std::ostream& os) {
            os << "pos= " << p << "; new pos= " << t << "; speed= " << o->speed;
        });
    }

    const Gl::Box& bounds = world->getBounds();
    const Gl::Box targetBox = o->getBox(t);
    if (!targetBox.isInside(bounds)) {
        return false;
    }
    if (!collisions) {
        o->position = t;
        return true;
    }

    findCollision(targetBox, scratch);

    if (o->onSurface && (!isOnSurface(targetBox) || t.y - p.y > leaveSurfaceRise)) {
        if (tracing) {
            log->log(Vennick::LogTrace, [&](std::ostream& os) {
                o->print(os);
                os << " off surface";
            });
        }
        o->onSurface = false;
    }

    if (scratch.empty()) {
        o->position = t;
        return true;
    }

    // Hits at or below the bottom are the ground and only count as topmost;
    // above it they are a step when low enough, else a wall.
    const float bottom = o->getBox(p).min().y;
    const BlockData* topmost = nullptr;
    const BlockData* step = nullptr;
    bool wall = false;
    for (const BlockData& b : scratch) {
        const float top = static_cast<float>(b.position.y) + 0.5f;
        if (topmost == nullptr || b.position.y > topmost->position.y) {
            topmost = &b;
        }
        if (top > bottom) {
            if (top <= bottom + maxStepHeight + stepTolerance) {
                if (step == nullptr || b.position.y > step->position.y) {
                    step = &b;
                }
            } else {
                wall = true;
            }
        }
    }

    bool hasBlockingWall = wall;
    if (!o->onSurface) {
        if (!wall) {
            if (tracing) {
                log->log(Vennick::LogTrace, [&](std::ostream& os) {
                    os << "land from collision object=" << o->id << " surfaceBlock=" << topmost->position;
                });
            }
            landObject(o, topmost->position);
            return false;
        }
        hasBlockingWall = true;
    } else if (step == nullptr) {
        if (!wall) {
            return false;
        }
        hasBlockingWall = true;
    } else {
        const float stepTop = static_cast<float>(step->position.y) + 0.5f;
        const float h = stepTop - bottom;
        if (tracing) {
            log->log(Vennick::LogTrace, [&](std::ostream& os) {
                os << "try step-up object=" << o->id << " pos=" << p << " newPos=" << t
                   << " speed=" << o->speed << " currentBottom=" << bottom << " stepBlock=" << step->position
                   << " stepTop=" << stepTop << " collisionCount=" << scratch.size();
            });
        }
        const Gl::Point stepped{t.x, t.y + h, t.z};
        const Gl::Box steppedBox = o->getBox(stepped);
        if (steppedBox.isInside(bounds)) {
            // Step-ups are rare next to free moves, so this list may allocate.
            std::vector<BlockData> steppedHits;
            findCollision(steppedBox, steppedHits);
            if (steppedHits.empty() && isOnSurface(steppedBox)) {
                float penalty = 1.0f;
                if (h - 1.0f > 0.0f) {
                    penalty = std::clamp(1.0f - (h - 1.0f) * 0.25f, 0.5f, 1.0f);
                }
                if (tracing) {
                    log->log(Vennick::LogTrace, [&](std::ostream& os) {
                        os << "step-up success object=" << o->id << " steppedPos=" << stepped
                           << " stepHeight=" << h << " speedPenalty=" << penalty;
                    });
                }
                o->position = stepped;
                o->speed.x *= penalty;
                o->speed.z *= penalty;
                return true;
            }
            if (tracing) {
                log->log(Vennick::LogTrace, [&](std::ostream& os) {
                    os << "step-up rejected object=" << o->id << " steppedPos=" << stepped
                       << " stepCollisionCount=" << steppedHits.size();
                });
            }
        }
    }

    if (tracing) {
        log->log(Vennick::LogTrace, [&](std::ostream& os) {
            os << "movement blocked object=" << o->id << " pos=" << p << " newPos=" << t
               << " speed=" << o->speed << " currentBottom=" << bottom
               << " hasBlockingWall=" << boolText(hasBlockingWall)
               << " stepBlock=" << (step != nullptr ? step->position : BlockPos{})
               << " topmostBlock=" << (topmost != nullptr ? topmost->position : BlockPos{})
               << " collisionCount=" << scratch.size();
        });
    }
    o->speed = Gl::Vector{};
    return false;
}

void ObjectUpdater::findCollision(const Gl::Box& box, std::vector<BlockData>& out) const {
    if (log != nullptr) {
        log->log(Vennick::LogDetail, [&](std::ostream& os) { os << "looking for collision at" << box; });
    }
    out.clear();
    const CellRanges r = cellRanges(box, world->getBounds());
    CellVisitor(*world).visit(r, [&](const BlockPos& pos, PackedBlock word) {
        const BlockType type = Packed::type(word);
        if (!isSolid(type)) {
            return;
        }
        const Gl::Box unit{{static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z)},
                           {1.0f, 1.0f, 1.0f}};
        if (unit.intersects(box)) {
            out.emplace_back(pos, type);
        }
    });
}

void ObjectUpdater::landObject(MovingObject* o, const BlockPos& surfaceBlock) {
    if (log != nullptr) {
        log->log(Vennick::LogTrace, [&](std::ostream& os) {
            o->print(os);
            os << " Landed";
        });
    }
    o->speed.y = 0.0f;
    o->position.y = static_cast<float>(surfaceBlock.y) + 0.5f + o->getSize().y * 0.5f;
    if (!o->onSurface) {
        o->onSurface = true;
        o->onLanded();
    }
}

bool ObjectUpdater::isOnSurface(const Gl::Box& box) const {
    const Gl::Box& bounds = world->getBounds();
    const CellRanges r = cellRanges(box, bounds);
    // The layer under the feet is found in double precision.
    const double bottom = box.center.y - box.size.y * 0.5f;
    const double layerValue = std::round(bottom - 0.5);
    const Gl::Point bLo = bounds.min(), bHi = bounds.max();
    if (!(layerValue >= std::floor(bLo.y) - 1.0 && layerValue <= std::ceil(bHi.y) + 1.0)) {
        return false;
    }
    const auto layer = static_cast<std::int32_t>(layerValue);
    bool found = false;
    CellVisitor(*world).visit({r.x, {layer, layer}, r.z}, [&](const BlockPos&, PackedBlock word) {
        found = found || isSolid(Packed::type(word));
    });
    return found;
}

bool ObjectUpdater::isInWater(const Gl::Box& box) const {
    return waterDepth(*world, box) >= swimDepth;
}

} // namespace Mossgrid
