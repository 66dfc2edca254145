#pragma once

// The one place where values are put into and taken out of byte buffers.
// Payloads and world files are little-endian; the frame header is big-endian.
// Everything is done byte by byte, so nothing depends on the host's order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Vennick {

// Appends values to a growing byte buffer.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(&out) {}

    void u8(std::uint8_t v) { buffer().push_back(v); }
    void u16(std::uint16_t v) { le(v, 2); }
    void u32(std::uint32_t v) { le(v, 4); }
    void u64(std::uint64_t v) { le(v, 8); }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        buffer().insert(buffer().end(), p, p + size);
    }
    void bytes(std::string_view s) { bytes(s.data(), s.size()); }

    void u16be(std::uint16_t v) { be(v, 2); }
    void u32be(std::uint32_t v) { be(v, 4); }

    std::size_t size() const { return m_out ? m_out->size() : m_own.size(); }
    const std::vector<std::uint8_t>& data() const { return m_out ? *m_out : m_own; }
    std::vector<std::uint8_t> take() { return std::move(buffer()); }

private:
    std::vector<std::uint8_t>& buffer() { return m_out ? *m_out : m_own; }
    void le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            buffer().push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void be(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            buffer().push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }

    std::vector<std::uint8_t>* m_out = nullptr;
    std::vector<std::uint8_t> m_own;
};

// Thrown by ByteReader when fewer bytes remain than a read needs. Callers
// that have an error class of their own catch it and translate.
class ByteUnderflow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads values from a byte range without owning it. A read past the end
// throws ByteUnderflow and consumes nothing.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit ByteReader(const std::vector<std::uint8_t>& data) : ByteReader(data.data(), data.size()) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    std::uint64_t u64() { return le(8); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    std::string string(std::size_t size) {
        need(size);
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), size);
        m_pos += size;
        return s;
    }
    void skip(std::size_t size) {
        need(size);
        m_pos += size;
    }

    std::uint16_t u16be() { return static_cast<std::uint16_t>(be(2)); }
    std::uint32_t u32be() { return static_cast<std::uint32_t>(be(4)); }

    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }

private:
    void need(std::size_t n) const {
        if (n > m_size - m_pos) {
            throw ByteUnderflow("not enough bytes");
        }
    }
    std::uint64_t le(int n) {
        need(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= static_cast<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
        }
        m_pos += static_cast<std::size_t>(n);
        return v;
    }
    std::uint64_t be(int n) {
        need(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | m_data[m_pos + i];
        }
        m_pos += static_cast<std::size_t>(n);
        return v;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace Vennick
