/*
 * Writes values as TOML text. formatDouble renders a double with 17 significant digits. quote
 * builds a basic string by walking the text one UTF-8 sequence at a time with utf8SequenceLength,
 * escaping quotes, backslashes and control bytes and replacing each invalid byte. isValidUtf8 uses
 * the same walk and fails on the first invalid sequence.
 */
#include "util/TomlText.h"

#include "util/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace Vennick::Toml {

namespace {

constexpr std::int64_t largestExactInteger = std::int64_t{1} << 53;

} // namespace

std::string formatDouble(double value) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    // If to_chars reports an error, the result is an empty string.
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        // Only one byte is replaced before trying again, so "\xC3(" gives U+FFFD followed by "(".
        if (length == 0) {
            appendUtf8(out, U'\uFFFD');
            text.remove_prefix(1);
            continue;
        }
        const char c = text[0];
        // The switch looks only at the lead byte; a multi-byte sequence starts at 0xC2 or above
        // and so always reaches the default branch.
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) {
                static constexpr char hex[] = "0123456789ABCDEF";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                // A valid sequence, multi-byte ones included, is copied whole.
                out.append(text.substr(0, length));
            }
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

} // namespace Vennick::Toml
