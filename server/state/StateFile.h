#pragma once

// The common ground of the server's TOML state files in the world-data
// directory. An owner describes only its content: it reads values out of the
// parsed table with the readers below and builds its text with the
// formatters of util/TomlText.h, while loading, moving a broken file aside
// and saving happen here. Include this header from .cpp files only: it brings in the TOML
// parser.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <toml++/toml.h>

namespace Mossgrid::Server::StateFile {

// A value that cannot be taken from a state file, such as one that is not
// finite. Thrown by the readers; `load` then treats the whole file as one
// that does not parse.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadResult {
    enum class Status {
        Missing, // no file: start empty, nothing to log
        Loaded,  // the reader ran to its end
        Invalid, // unreadable, unparsable or holding an unusable value: log `message()`, start empty
    };

    Status status = Status::Missing;
    std::string error;             // Invalid: what was wrong
    std::filesystem::path movedTo; // Invalid: where the file now is; empty when it could not be moved

    bool loaded() const { return status == Status::Loaded; }
    bool invalid() const { return status == Status::Invalid; }
    // The error followed by where the file was kept, for the caller's log line.
    std::string message() const;
};

// Parses the file at `path` and hands the root table to `read`. The reader
// should collect what it finds into locals and the caller apply it only when
// the result is `loaded()`: a ValueError thrown halfway makes the file count
// as invalid. An invalid file is renamed to `path` + ".bad" (".bad.1",
// ".bad.2", ... when that name is taken) so that the next save cannot wipe
// what it held. Exceptions of `read` other than ValueError pass through.
[[nodiscard]] LoadResult load(const std::filesystem::path& path,
                              const std::function<void(const toml::table&)>& read);

// Moves a file aside as `load` does; returns the new path, or an empty path
// when it could not be moved.
std::filesystem::path moveAside(const std::filesystem::path& path);

// Readers of the value at `key` in `table`. A missing key or a value of
// another kind gives `fallback`; a non-finite number throws ValueError.

// A float, or an integer of magnitude at most 2^53 or one a double holds
// exactly (whole values beyond 2^53 are written without a point).
double readDouble(const toml::table& table, std::string_view key, double fallback);
// An integer in [min, max]; a whole float in that range; a boolean as 0 or 1.
std::int64_t readInteger(const toml::table& table, std::string_view key, std::int64_t fallback,
                         std::int64_t min, std::int64_t max);
// readInteger over the 32-bit signed range.
std::int32_t readInt32(const toml::table& table, std::string_view key, std::int32_t fallback);
// readInteger over 0 to 2^63 - 1.
std::uint64_t readUnsigned(const toml::table& table, std::string_view key, std::uint64_t fallback);
// A boolean, or an integer (non-zero is true).
bool readBool(const toml::table& table, std::string_view key, bool fallback);
// A string only.
std::string readString(const toml::table& table, std::string_view key, const std::string& fallback);

struct SaveResult {
    bool ok = false;
    std::string error; // what failed, for the caller's log line

    explicit operator bool() const { return ok; }
};

// Creates the parent directories when missing and replaces the file at
// `path` with `content` through a temporary file and a rename, so a failed or
// interrupted save leaves the previous file whole.
[[nodiscard]] SaveResult save(const std::filesystem::path& path, std::string_view content);

} // namespace Mossgrid::Server::StateFile
