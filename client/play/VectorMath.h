#pragma once

// The few vector operations the playing logic needs on the world model's own
// vector type, in single precision like the rest of the movement maths.

#include "core/Box.h"

#include <cmath>

namespace Mossgrid::Client {

inline float dot(const Gl::Vector& a, const Gl::Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float lengthSquared(const Gl::Vector& v) {
    return dot(v, v);
}

inline Gl::Vector cross(const Gl::Vector& a, const Gl::Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit vector along v; the zero vector when v has no usable direction, so
// that a degenerate camera never turns into a NaN speed.
inline Gl::Vector normalizedOrZero(const Gl::Vector& v) {
    const float length = std::sqrt(lengthSquared(v));
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return {};
    }
    return v * (1.0f / length);
}

inline bool isFinite(const Gl::Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool isFinite(const Gl::Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace Mossgrid::Client
