#pragma once

// Reading the programs' TOML configuration files. A configuration never
// fails on a single value: each key falls back to its default when it is
// missing or holds a value of a kind it does not take, a section that is
// missing or not a table reads as empty, and unknown keys are ignored.
// Include this header from .cpp files only: it brings in the TOML parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <toml++/toml.h>

namespace Vennick::Toml {

// Parses the configuration file at `path`. Throws std::runtime_error
// "Cannot parse config file '<path>': <description>" when it cannot be read
// (a directory or another non-regular file included) or does not parse.
toml::table parseConfigFile(const std::string& path);

// The forms each kind of key accepts; anything else (and a null node) gives
// nothing.
// An integer in the 32-bit signed range, a whole finite float in that range,
// or a boolean as 1 or 0.
std::optional<std::int32_t> asInt32(const toml::node* node);
// A float, or an integer that a double holds exactly.
std::optional<double> asDouble(const toml::node* node);
// A boolean, or an integer (non-zero is true).
std::optional<bool> asBool(const toml::node* node);
// A string only.
std::optional<std::string> asString(const toml::node* node);

// One section of a configuration; `read` leaves the field alone unless the
// key holds a value of a form the field takes.
class Section {
public:
    Section(const toml::table& parent, std::string_view name) : m_table(parent.get_as<toml::table>(name)) {}
    explicit Section(const toml::table* table) : m_table(table) {}

    const toml::node* find(std::string_view key) const {
        return m_table != nullptr ? m_table->get(key) : nullptr;
    }
    // The table `name` inside this one, empty when there is none.
    Section section(std::string_view name) const {
        return Section(m_table != nullptr ? m_table->get_as<toml::table>(name) : nullptr);
    }

    void read(std::string_view key, std::int32_t& field) const { assign(asInt32(find(key)), field); }
    void read(std::string_view key, double& field) const { assign(asDouble(find(key)), field); }
    void read(std::string_view key, bool& field) const { assign(asBool(find(key)), field); }
    void read(std::string_view key, std::string& field) const { assign(asString(find(key)), field); }

private:
    template <typename T, typename U> static void assign(const std::optional<T>& value, U& field) {
        if (value) {
            field = *value;
        }
    }

    const toml::table* m_table;
};

} // namespace Vennick::Toml
