#pragma once

// The answer of an administrator command and the word-level parsing the
// commands share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mossgrid::Server {

struct AdminCommandResult {
    bool success = false;
    std::string text; // at most maximumResultBytes, except the unknown-player answer

    friend bool operator==(const AdminCommandResult&, const AdminCommandResult&) = default;
};

// Longest command text an administrator may send, and longest answer.
inline constexpr std::size_t maximumCommandBytes = 512;
inline constexpr std::size_t maximumResultBytes = 4096;

// Words separated by runs of space, tab, newline, vertical tab, form feed and
// carriage return; never an empty word.
std::vector<std::string> splitCommandWords(const std::string& text);

// The word as std::stod reads it, when it reads the whole word and the value
// is finite; nothing otherwise (never throws).
std::optional<double> parseFiniteNumber(const std::string& word);

// A player id in 1 ... 4294967295 read by std::stoull from the whole word;
// nothing otherwise. A leading '-' is refused: stoull would wrap it round.
std::optional<std::uint32_t> parsePlayerId(const std::string& word);

// Text from a player made safe for one log line: every control byte (below
// 32, and 127) becomes \n, \r, \t or \xHH, so no line can be split or forged.
std::string escapeControlBytes(std::string_view text);

// Enclosed in double quotes with '"' and '\' preceded by a backslash, as
// std::quoted writes it, and control bytes escaped as above.
std::string quoteForLog(std::string_view text);

} // namespace Mossgrid::Server
