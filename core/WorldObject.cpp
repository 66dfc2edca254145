/*
 * Writes and reads the binary records of the object classes through RecordWriter and RecordReader:
 * a DynamicObject stores its id alone, and a MovingObject stores id, position, speed and a surface
 * byte, which load reads back in that same order.
 */
#include "core/WorldObject.h"

#include "core/RecordStream.h"

#include <istream>
#include <ostream>

namespace Mossgrid {

// Calls the virtual print, so each concrete object picks its own text.
std::ostream& operator<<(std::ostream& os, const WorldObject& object) {
    object.print(os);
    return os;
}

void DynamicObject::save(std::ostream& os) {
    RecordWriter(os).writeU32(id);
}

void DynamicObject::load(std::istream& is) {
    RecordReader(is).readU32(id);
}

Gl::Box MovingObject::getBox(const Gl::Point& p) const {
    return {p, getSize()};
}

void MovingObject::save(std::ostream& os) {
    RecordWriter out(os);
    out.writeU32(id);
    out.writePoint(position);
    out.writeVector(speed);
    out.writeU8(onSurface ? 1 : 0);
}

void MovingObject::load(std::istream& is) {
    RecordReader in(is);
    in.readU32(id);
    in.readPoint(position);
    in.readVector(speed);
    std::uint8_t surface = 0;
    if (in.readU8(surface)) {
        // Only 1 means true; any other byte reads as not on a surface.
        onSurface = surface == 1;
    }
}

} // namespace Mossgrid
