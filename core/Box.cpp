/*
 * Implements the half-open containment and intersection tests of the geometry types, and their
 * stream output. Point::isInside runs insideAxis once per axis. Box::isInside reuses that point
 * test on the box's two extreme corners.
 */
#include "core/Box.h"

#include <ostream>

namespace Gl {

namespace {

bool insideAxis(float p, float center, float size) {
    const float half = 0.5f * size;
    // Example: centre 0 and size 1 give [-0.5, 0.5), so -0.5 is inside and 0.5 is not.
    return center - half <= p && p < center + half;
}

} // namespace

bool Point::isInside(const Box& box) const {
    return insideAxis(x, box.center.x, box.size.x) && insideAxis(y, box.center.y, box.size.y) &&
           insideAxis(z, box.center.z, box.size.z);
}

bool Box::intersects(const Box& other) const {
    const Point aMin = min(), aMax = max();
    const Point bMin = other.min(), bMax = other.max();
    // Example on x: if a spans 0..1 and b spans 1..2, a.intersects(b) is true because 1 >= 1 and 2
    // > 0. b.intersects(a) is false because 1 > 1 fails.
    return aMax.x >= bMin.x && bMax.x > aMin.x && aMax.y >= bMin.y && bMax.y > aMin.y && aMax.z >= bMin.z &&
           bMax.z > aMin.z;
}

bool Box::isInside(const Box& other) const {
    // The point test is independent per axis, so the two extreme corners
    // decide for all eight.
    return min().isInside(other) && max().isInside(other);
}

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << '[' << p.x << ", " << p.y << ", " << p.z << ']';
}

std::ostream& operator<<(std::ostream& os, const Vector& v) {
    return os << '[' << v.x << ", " << v.y << ", " << v.z << ']';
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[center: " << b.center << " size: " << b.size << ']';
}

} // namespace Gl
