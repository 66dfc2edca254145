#pragma once

// Helpers shared by the protocol tests.

#include "net/Protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Mossgrid::Net::Test {

using Bytes = std::vector<std::uint8_t>;

// Runs fn and checks it throws exactly Error with the given what() text.
template <typename Error, typename Fn>
::testing::AssertionResult throwsWith(Fn&& fn, const std::string& text) {
    try {
        fn();
    } catch (const Error& e) {
        if (text == e.what()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "threw \"" << e.what() << "\", expected \"" << text << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "threw another class: \"" << e.what() << "\"";
    }
    return ::testing::AssertionFailure() << "did not throw";
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Little-endian helpers for writing expected payloads by hand.
inline Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
inline Bytes le64(std::uint64_t v) {
    return concat({le32(std::uint32_t(v)), le32(std::uint32_t(v >> 32))});
}
inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
inline Bytes str(const std::string& s) {
    return concat({le32(std::uint32_t(s.size())), text(s)});
}

inline Message withPayload(std::uint16_t type, Bytes payload) {
    return Message(type, std::move(payload));
}
inline Message withPayload(MessageType type, Bytes payload) {
    return Message(type, std::move(payload));
}

// The message cut to its first n payload bytes.
inline Message truncated(const Message& message, std::size_t n) {
    return Message(message.type, Bytes(message.payload.begin(), message.payload.begin() + n));
}

} // namespace Mossgrid::Net::Test
