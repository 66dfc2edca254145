/*
 * Reads fields out of an agent request line by text search instead of parsing: findFieldValue
 * finds the key in quotes and the colon after it, and getBool, getNumber and getString each read
 * from that position in their own way. getBlockType builds on getString, trying two keys and then
 * the catalog and a few name prefixes. A key matched anywhere counts, including inside another
 * field's string value.
 */
#include "client/agent/AgentRequestReader.h"

#include "core/WorldCatalog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace Mossgrid::Client {

namespace {

// Position just behind the field's colon, or npos when the field is absent.
std::size_t findFieldValue(std::string_view line, std::string_view key) {
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted.append(1, '"').append(key).append(1, '"');
    const std::size_t at = line.find(quoted);
    // A key that ends the line, with nothing after it, counts as absent.
    if (at == std::string_view::npos || at + quoted.size() >= line.size()) {
        return std::string_view::npos;
    }
    // The colon may lie anywhere after the key; in {"a" "b":1} the field a takes the value of b.
    const std::size_t colon = line.find(':', at + quoted.size());
    if (colon == std::string_view::npos) {
        return std::string_view::npos;
    }
    return colon + 1;
}

} // namespace

bool hasCommand(std::string_view line, std::string_view name) {
    // Only these two spellings match; "cmd" : "observe" is not found.
    for (const std::string_view prefix : {std::string_view("\"cmd\":\""), std::string_view("\"cmd\": \"")}) {
        std::string pattern;
        // The closing quote keeps "observeAll" from matching the name observe.
        pattern.append(prefix).append(name).append(1, '"');
        if (line.find(pattern) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool getBool(std::string_view line, std::string_view key) {
    const std::size_t value = findFieldValue(line, key);
    if (value == std::string_view::npos) {
        return false;
    }
    // For "on":true the cut text is "true}" and the result is true; "on":"true" also gives true,
    // while "on":false,"x" holds no "true" within 8 characters.
    return line.substr(value, 8).find("true") != std::string_view::npos;
}

double getNumber(std::string_view line, std::string_view key, double fallback) {
    const std::size_t value = findFieldValue(line, key);
    if (value == std::string_view::npos) {
        return fallback;
    }
    // strtod needs a terminated text; the line may be a view into a longer one.
    const std::string text(line.substr(value));
    char* end = nullptr;
    // Cleared first so that an ERANGE left by an earlier call is not read as this number's.
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    // end at the start means no digits were read, as for "on":"x".
    if (end == text.c_str() || errno == ERANGE || !std::isfinite(number)) {
        return fallback;
    }
    return number;
}

std::string getString(std::string_view line, std::string_view key, const std::string& fallback) {
    const std::size_t value = findFieldValue(line, key);
    if (value == std::string_view::npos) {
        return fallback;
    }
    // The first quote after the colon may belong to a later key: for "name":5,"k":"v" the result
    // is k.
    const std::size_t open = line.find('"', value);
    if (open == std::string_view::npos) {
        return fallback;
    }
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) {
        return fallback;
    }
    return std::string(line.substr(open + 1, close - open - 1));
}

std::optional<BlockType> getBlockType(std::string_view line) {
    // The empty default doubles as "not given", so an explicit empty type falls back to block.
    std::string name = getString(line, "type", "");
    if (name.empty()) {
        name = getString(line, "block", "");
    }
    if (name.empty()) {
        return std::nullopt;
    }
    if (const auto type = WorldCatalog::instance().findByName(name)) {
        return type;
    }
    const std::string_view text(name);
    // For instance "grass_block" is unknown to the catalog but still maps to Grass.
    if (text.starts_with("rock")) {
        return BlockType::Rock;
    }
    if (text.starts_with("grass")) {
        return BlockType::Grass;
    }
    if (text.starts_with("soil")) {
        return BlockType::Soil;
    }
    return std::nullopt;
}

} // namespace Mossgrid::Client
