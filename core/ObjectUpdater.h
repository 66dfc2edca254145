#pragma once

// One physics step of the world's moving objects: gravity in air and water,
// movement by speed, collisions with solid blocks, landing and step-ups.
// Positions and sizes are in block units, speeds in blocks per second; all of
// it is single precision except where a comment says otherwise.

#include "core/BlockData.h"
#include "core/Box.h"
#include "core/IntPos.h"

#include <vector>

namespace Vennick {
struct LoggerContext;
}

namespace Mossgrid {

class World;
class DynamicObject;
class MovingObject;

// How far the highest water surface among the water cells the box overlaps
// lies above the box's bottom; 0 when there is none or all lie below it.
float waterDepth(const World& world, const Gl::Box& box);

// Lives for one engine tick, built and dropped while the world mutex is held.
// Locks nothing itself.
class ObjectUpdater {
public:
    // Seconds of simulated time per step.
    static constexpr float timeStep = 0.01f;
    // Vertical speed lost per falling step; deliberately just below 0.2.
    static constexpr float airGravity = 0.19999999f;
    static constexpr float waterGravity = 0.04f;
    static constexpr float airSpeedFloor = -50.0f;
    static constexpr float waterSpeedFloor = -5.0f;
    // Water depth from which an object swims.
    static constexpr float swimDepth = 1.2f;
    // Highest block top above the object's bottom that can be climbed.
    static constexpr float maxStepHeight = 3.0f;
    static constexpr float stepTolerance = 0.01f;
    // Rise of a move beyond which a resting object leaves the surface.
    static constexpr float leaveSurfaceRise = 0.01f;

    // `log` is the engine's context; neither pointer is owned.
    ObjectUpdater(World* world, Vennick::LoggerContext* log, bool collisions);

    // One step of one object; true when it was moved or is falling. Objects
    // that are not moving objects are left alone.
    bool updateObject(DynamicObject* object);

    // Tries to move the object's centre to `target`. True when a free move or
    // a step-up changed the position; false when it stayed or was landed.
    bool moveObject(MovingObject* object, const Gl::Point& target);

    // Replaces `out` by the solid blocks whose unit boxes intersect `box`.
    void findCollision(const Gl::Box& box, std::vector<BlockData>& out) const;

    // Puts the object on top of the block: vertical speed 0, resting.
    void landObject(MovingObject* object, const BlockPos& surfaceBlock);

    // Whether a solid block lies in the layer just below the box's footprint.
    bool isOnSurface(const Gl::Box& box) const;

    bool isInWater(const Gl::Box& box) const;

    World* world;
    Vennick::LoggerContext* log;
    // Hits of the move in progress; reused so that moves do not allocate.
    std::vector<BlockData> scratch;
    // False lets objects pass through blocks.
    bool collisions;
};

} // namespace Mossgrid
