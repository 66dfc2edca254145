#include "core/RecordStream.h"

#include "util/ByteOrder.h"

#include <bit>
#include <istream>
#include <ostream>

// The world-data files are defined in the host's byte order, which is
// little-endian on every platform we build for. The fields are encoded
// explicitly little-endian; on a big-endian host that would silently change
// the file format, so refuse to build there.
static_assert(std::endian::native == std::endian::little, "world-data records assume a little-endian host");

namespace Mossgrid {

void RecordWriter::put(const Vennick::ByteWriter& w) {
    m_out.write(reinterpret_cast<const char*>(w.data().data()), static_cast<std::streamsize>(w.size()));
}

void RecordWriter::writeU8(std::uint8_t v) {
    Vennick::ByteWriter w;
    w.u8(v);
    put(w);
}

void RecordWriter::writeU32(std::uint32_t v) {
    Vennick::ByteWriter w;
    w.u32(v);
    put(w);
}

void RecordWriter::writeI32(std::int32_t v) {
    Vennick::ByteWriter w;
    w.i32(v);
    put(w);
}

void RecordWriter::writeU64(std::uint64_t v) {
    Vennick::ByteWriter w;
    w.u64(v);
    put(w);
}

void RecordWriter::writeFloat(float v) {
    Vennick::ByteWriter w;
    w.f32(v);
    put(w);
}

void RecordWriter::writePoint(const Gl::Point& p) {
    Vennick::ByteWriter w;
    w.f32(p.x);
    w.f32(p.y);
    w.f32(p.z);
    put(w);
}

void RecordWriter::writeVector(const Gl::Vector& v) {
    Vennick::ByteWriter w;
    w.f32(v.x);
    w.f32(v.y);
    w.f32(v.z);
    put(w);
}

bool RecordReader::take(std::uint8_t* buffer, std::size_t size) {
    m_in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(m_in.gcount()) == size;
}

bool RecordReader::readU8(std::uint8_t& v) {
    std::uint8_t b[1];
    if (!take(b, sizeof b)) {
        return false;
    }
    v = Vennick::ByteReader(b, sizeof b).u8();
    return true;
}

bool RecordReader::readU32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!take(b, sizeof b)) {
        return false;
    }
    v = Vennick::ByteReader(b, sizeof b).u32();
    return true;
}

bool RecordReader::readI32(std::int32_t& v) {
    std::uint8_t b[4];
    if (!take(b, sizeof b)) {
        return false;
    }
    v = Vennick::ByteReader(b, sizeof b).i32();
    return true;
}

bool RecordReader::readU64(std::uint64_t& v) {
    std::uint8_t b[8];
    if (!take(b, sizeof b)) {
        return false;
    }
    v = Vennick::ByteReader(b, sizeof b).u64();
    return true;
}

bool RecordReader::readFloat(float& v) {
    std::uint8_t b[4];
    if (!take(b, sizeof b)) {
        return false;
    }
    v = Vennick::ByteReader(b, sizeof b).f32();
    return true;
}

bool RecordReader::readPoint(Gl::Point& p) {
    // Short-circuits: once one coordinate is missing the rest are too.
    return readFloat(p.x) && readFloat(p.y) && readFloat(p.z);
}

bool RecordReader::readVector(Gl::Vector& v) {
    return readFloat(v.x) && readFloat(v.y) && readFloat(v.z);
}

} // namespace Mossgrid
