#pragma once

// Continuous geometry of the world model: positions, speeds and sizes in
// block units, and axis-aligned boxes given by centre and size. Containment is
// half-open on every axis so that unit boxes of neighbouring blocks never share
// a point.

#include <iosfwd>

namespace Gl {

struct Box;

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector& operator+=(const Vector& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector& operator-=(const Vector& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    friend bool operator==(const Vector&, const Vector&) = default;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Half-open: min face inside, max face outside. Axes are tested x, y, z
    // and the test stops at the first failing axis.
    bool isInside(const Box& box) const;

    Point& operator+=(const Vector& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Point& operator-=(const Vector& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }

    friend bool operator==(const Point&, const Point&) = default;
};

struct Box {
    Point center;
    Vector size;

    Point min() const {
        return {center.x - 0.5f * size.x, center.y - 0.5f * size.y, center.z - 0.5f * size.z};
    }
    Point max() const {
        return {center.x + 0.5f * size.x, center.y + 0.5f * size.y, center.z + 0.5f * size.z};
    }

    // Asymmetric on purpose: touching at this box's max face intersects,
    // touching at its min face does not.
    bool intersects(const Box& other) const;
    // Every corner of this box lies inside other (half-open), so a box is not
    // inside a box equal to itself.
    bool isInside(const Box& other) const;

    friend bool operator==(const Box&, const Box&) = default;
};

inline Vector operator+(Vector a, const Vector& b) {
    return a += b;
}
inline Vector operator-(Vector a, const Vector& b) {
    return a -= b;
}
inline Vector operator-(const Vector& v) {
    return {-v.x, -v.y, -v.z};
}
inline Vector operator*(Vector v, float f) {
    return v *= f;
}
inline Vector operator*(float f, Vector v) {
    return v *= f;
}
inline Point operator+(Point p, const Vector& v) {
    return p += v;
}
inline Point operator-(Point p, const Vector& v) {
    return p -= v;
}
inline Vector operator-(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// "[x, y, z]" and "[center: [..] size: [..]]" in the stream's current float format.
std::ostream& operator<<(std::ostream& os, const Point& p);
std::ostream& operator<<(std::ostream& os, const Vector& v);
std::ostream& operator<<(std::ostream& os, const Box& b);

} // namespace Gl
