#pragma once

// Field-by-field writer and reader of the binary records kept in the
// world-data directory (block records, object records). Values are little-endian.

#include "core/Box.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace Vennick {
class ByteWriter;
}

namespace Mossgrid {

class WorldCatalog;

class RecordWriter {
public:
    explicit RecordWriter(std::ostream& out) : m_out(out) {}

    void writeU8(std::uint8_t v);
    void writeU32(std::uint32_t v);
    void writeI32(std::int32_t v);
    void writeU64(std::uint64_t v);
    void writeFloat(float v);
    // x, y, z as three floats.
    void writePoint(const Gl::Point& p);
    void writeVector(const Gl::Vector& v);

    std::ostream& stream() const { return m_out; }

private:
    void put(const Vennick::ByteWriter& bytes);

    std::ostream& m_out;
};

// Every read takes a whole field or nothing: when the stream runs short the
// target keeps the value it had and the read returns false. After the first
// short read the stream is failed, so every later field is left alone too.
class RecordReader {
public:
    explicit RecordReader(std::istream& in, const WorldCatalog* catalog = nullptr)
        : m_in(in), m_catalog(catalog) {}

    bool readU8(std::uint8_t& v);
    bool readU32(std::uint32_t& v);
    bool readI32(std::int32_t& v);
    bool readU64(std::uint64_t& v);
    bool readFloat(float& v);
    // Float by float, so a point cut short keeps its unread coordinates.
    bool readPoint(Gl::Point& p);
    bool readVector(Gl::Vector& v);

    std::istream& stream() const { return m_in; }
    // The block-type catalog for block records; not owned, may be null.
    const WorldCatalog* catalog() const { return m_catalog; }

private:
    bool take(std::uint8_t* buffer, std::size_t size);

    std::istream& m_in;
    const WorldCatalog* m_catalog;
};

} // namespace Mossgrid
