/*
 * Shared helpers for administrator commands. Text is split into words by stream extraction, and a
 * whole word is read as a finite double or a player id, with library exceptions turned into an
 * empty result. Control bytes are escaped for log lines through one per-byte routine that both
 * escapers use.
 */
#include "server/host/AdminCommand.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Mossgrid::Server {

std::vector<std::string> splitCommandWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

std::optional<double> parseFiniteNumber(const std::string& word) {
    try {
        std::size_t used = 0;
        const double value = std::stod(word, &used);
        // Example: "1.5x" stops after three characters, so used differs from the size and nothing
        // is returned; "inf" parses but is not finite.
        if (used != word.size() || !std::isfinite(value)) {
            return std::nullopt;
        }
        return value;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<std::uint32_t> parsePlayerId(const std::string& word) {
    if (word.empty() || word.front() == '-') {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(word, &used, 10);
        // "0" and "4294967296" are refused here; larger values throw out_of_range and are refused
        // below.
        if (used != word.size() || value < 1 || value > 4294967295ull) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

namespace {

void appendEscaped(std::string& out, char c) {
    static const char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 128 and above pass unchanged because of the unsigned cast, so multi-byte UTF-8
    // survives; byte 7 becomes \x07.
    if (byte >= 32 && byte != 127) {
        out.push_back(c);
        return;
    }
    switch (c) {
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        out += "\\x";
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
        break;
    }
}

} // namespace

std::string escapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        appendEscaped(out, c);
    }
    return out;
}

std::string quoteForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        // The backslash goes in first; appendEscaped then copies the quote or backslash itself
        // unchanged, since both are printable.
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        appendEscaped(out, c);
    }
    out.push_back('"');
    return out;
}

} // namespace Mossgrid::Server
