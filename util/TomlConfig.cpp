/*
 * Loads configuration files into a toml::table and turns single nodes into plain values.
 * parseConfigFile reads the bytes itself and parses them with the path as the source name. Read
 * failures and parse errors both end up as one runtime_error message. Each converter returns
 * nothing for a form it does not take, and Section::read relies on that to keep a field's default.
 */
#include "util/TomlConfig.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Vennick::Toml {

namespace {

bool readRegularFile(const std::string& path, std::string& content) {
    std::error_code ec;
    // The error_code overload makes a missing or inaccessible path return false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    // Binary mode passes the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = std::move(buffer).str();
    // An empty regular file gives empty content and succeeds, so it parses as an empty table.
    return !in.bad();
}

} // namespace

toml::table parseConfigFile(const std::string& path) {
    const auto cannotParse = [&path](std::string_view description) {
        return std::runtime_error("Cannot parse config file '" + path + "': " + std::string(description));
    };
    // Read here rather than by the parser, which takes a directory for an
    // empty file.
    std::string content;
    if (!readRegularFile(path, content)) {
        throw cannotParse("File could not be opened for reading");
    }
    try {
        return toml::parse(content, path);
    } catch (const toml::parse_error& error) {
        // Only the parser's description is kept; cannotParse adds the file name in front of it.
        throw cannotParse(error.description());
    }
}

std::optional<std::int32_t> asInt32(const toml::node* node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    if (const auto* v = node->as_integer()) {
        const std::int64_t i = v->get();
        // The range check is done in 64 bits before narrowing, so 3000000000 gives nothing instead
        // of a wrapped value.
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(i);
        }
        return std::nullopt;
    }
    if (const auto* v = node->as_floating_point()) {
        // The range test comes before the cast: a wide double does not convert.
        const double d = v->get();
        // 7.0 gives 7, while 7.5, 1e10 and NaN give nothing.
        if (std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
            d <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(d);
        }
        return std::nullopt;
    }
    if (const auto* v = node->as_boolean()) {
        // true reads as 1 and false as 0.
        return v->get() ? 1 : 0;
    }
    return std::nullopt;
}

std::optional<double> asDouble(const toml::node* node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    if (const auto* v = node->as_floating_point()) {
        return v->get();
    }
    if (const auto* v = node->as_integer()) {
        // Any integer a double holds exactly: all up to 2^53, and the whole
        // doubles beyond, which the writer puts down without a point.
        const std::int64_t i = v->get();
        const auto d = static_cast<double>(i);
        // The bound rejects values that round up to 2^63, whose cast back to int64 would be out of
        // range. The round trip then rejects any rounding: 9007199254740993 becomes
        // 9007199254740992.0, compares unequal, and gives nothing.
        if (d < 0x1p63 && static_cast<std::int64_t>(d) == i) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<bool> asBool(const toml::node* node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    if (const auto* v = node->as_boolean()) {
        return v->get();
    }
    if (const auto* v = node->as_integer()) {
        // Any non-zero integer, negative ones included, reads as true.
        return v->get() != 0;
    }
    return std::nullopt;
}

std::optional<std::string> asString(const toml::node* node) {
    if (node != nullptr) {
        if (const auto* v = node->as_string()) {
            // Numbers are not turned into text; only a string node gives a value.
            return v->get();
        }
    }
    return std::nullopt;
}

} // namespace Vennick::Toml
