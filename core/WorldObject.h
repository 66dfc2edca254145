#pragma once

// The object tree of the world: everything the world engine moves and the
// world saver stores. Player (core/Player.h) is the only concrete kind.

#include "core/Box.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace Mossgrid {

class WorldObject {
public:
    virtual ~WorldObject() = default;

    // The object's box if it stood at p.
    virtual Gl::Box getBox(const Gl::Point& p) const = 0;
    virtual Gl::Vector getSize() const = 0;
    virtual void print(std::ostream& os) const = 0;
};

std::ostream& operator<<(std::ostream& os, const WorldObject& object);

// Something the world saver writes to the world-data directory. Load does not
// report short streams; the stream's state tells the caller.
class PersistentObject {
public:
    virtual ~PersistentObject() = default;

    virtual void save(std::ostream& os) = 0;
    virtual void load(std::istream& is) = 0;
};

class DynamicObject : public WorldObject, public virtual PersistentObject {
public:
    explicit DynamicObject(std::uint32_t id) : id(id) {}

    // The id alone, 4 bytes.
    void save(std::ostream& os) override;
    void load(std::istream& is) override;

    std::uint32_t id;
};

class MovingObject : public DynamicObject {
public:
    // Size of the record save writes: id, position, speed, onSurface.
    static constexpr std::size_t recordSize = 29;

    explicit MovingObject(std::uint32_t id) : DynamicObject(id) {}

    // Centred on p, with the object's own size.
    Gl::Box getBox(const Gl::Point& p) const override;

    // id, position, speed, onSurface; the other flags are not stored. A field
    // that cannot be read keeps its value.
    void save(std::ostream& os) override;
    void load(std::istream& is) override;

    // Called by the physics when the object comes to rest on a surface.
    virtual void onLanded() {}

    // Flying and walking exclude each other: gravity applies only when walking.
    void setFlying(bool b) {
        flying = b;
        walking = !b;
    }

    Gl::Point position; // centre of the object's box
    Gl::Vector speed;   // blocks per second
    bool onSurface = false;
    bool inWater = false; // deep enough to swim
    bool walking = true;  // gravity applies
    bool flying = false;
};

} // namespace Mossgrid
