/*
 * Loads and saves the server's small TOML state files with uniform error reporting. load reads the
 * whole file if it is a regular one, parses it and hands the root table to the caller's reader. A
 * read failure, parse error or ValueError marks the result Invalid and renames the file to an
 * unused .bad name. The read helpers return the caller's fallback for missing or mistyped keys and
 * throw ValueError only for non-finite floats, which load turns into that Invalid result. save
 * creates the parent directory and writes through Vennick::writeFileAtomically.
 */
#include "server/state/StateFile.h"

#include "util/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace Mossgrid::Server::StateFile {

namespace {

namespace fs = std::filesystem;

// 2^63: doubles at or beyond it in magnitude do not convert to int64.
constexpr double int64Bound = 9223372036854775808.0;

// Names the key and, when the parser recorded one, its line (0 means none is known).
std::string where(const toml::node& node, std::string_view key) {
    std::string text = "'" + std::string(key) + "'";
    const auto& begin = node.source().begin;
    if (begin.line != 0) {
        text += " at line " + std::to_string(begin.line);
    }
    return text;
}

[[noreturn]] void refuse(const toml::node& node, std::string_view key, std::string_view what) {
    throw ValueError(std::string(what) + " value for " + where(node, key));
}

// Reads the whole file; false with `error` set when it cannot be read.
bool readWholeFile(const fs::path& path, std::string& content, std::string& error) {
    // Status errors come back in ec instead of being thrown.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        error = "cannot examine the file: " + ec.message();
        return false;
    }
    // A fifo or a directory would block the read or never parse.
    if (!fs::is_regular_file(status)) {
        error = "not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    // Copying the whole buffer and then checking bad() tells a read error apart from an empty
    // file. An empty file is accepted and parses as an empty table.
    buffer << in.rdbuf();
    if (in.bad()) {
        error = "cannot read the file";
        return false;
    }
    content = std::move(buffer).str();
    return true;
}

} // namespace

std::string LoadResult::message() const {
    // Only Invalid results get the note about where the file went; otherwise error is returned
    // unchanged.
    if (status != Status::Invalid) {
        return error;
    }
    if (!movedTo.empty()) {
        return error + " (file kept as '" + movedTo.string() + "')";
    }
    return error + " (file could not be moved aside)";
}

fs::path moveAside(const fs::path& path) {
    // Never replace an earlier bad copy: it may hold the only record of
    // something a person still wants back.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Tries path.bad, then path.bad.1 up to path.bad.999. symlink_status treats a name holding
        // a dangling link as taken too.
        fs::path candidate = path;
        candidate += attempt == 0 ? std::string(".bad") : ".bad." + std::to_string(attempt);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(candidate, ec))) {
            continue;
        }
        // An empty path means the rename failed or all 1000 names were taken, and the file stays
        // where it was.
        fs::rename(path, candidate, ec);
        return ec ? fs::path() : candidate;
    }
    return {};
}

LoadResult load(const fs::path& path, const std::function<void(const toml::table&)>& read) {
    LoadResult result;
    std::error_code ec;
    // A dangling link counts as no file, like a missing one.
    if (fs::status(path, ec).type() == fs::file_type::not_found) {
        return result;
    }

    std::string content;
    std::string error;
    if (!readWholeFile(path, content, error)) {
        result.status = LoadResult::Status::Invalid;
        result.error = error;
    } else {
        try {
            const toml::table root = toml::parse(content, path.string());
            read(root);
            result.status = LoadResult::Status::Loaded;
            // A reader that throws may already have changed what it captured, so its changes are
            // usable only once the result is Loaded.
            return result;
        } catch (const toml::parse_error& parseError) {
            result.error = std::string(parseError.description());
            const auto& begin = parseError.source().begin;
            if (begin.line != 0) {
                result.error +=
                    " at line " + std::to_string(begin.line) + ", column " + std::to_string(begin.column);
            }
        } catch (const ValueError& valueError) {
            result.error = valueError.what();
        }
        result.status = LoadResult::Status::Invalid;
    }
    // Unreadable and unparsable files are both moved aside, so a later load finds no file instead
    // of the same fault.
    result.movedTo = moveAside(path);
    return result;
}

double readDouble(const toml::table& table, std::string_view key, double fallback) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return fallback;
    }
    // A float must be finite, or the whole file is refused.
    if (const auto* v = node->as_floating_point()) {
        if (!std::isfinite(v->get())) {
            refuse(*node, key, "non-finite");
        }
        return v->get();
    }
    if (const auto* v = node->as_integer()) {
        // Any integer a double holds exactly: all of magnitude up to 2^53, and
        // the whole doubles beyond, which are written without a point.
        const std::int64_t i = v->get();
        const auto d = static_cast<double>(i);
        if (d < int64Bound && static_cast<std::int64_t>(d) == i) {
            return d;
        }
    }
    return fallback;
}

std::int64_t readInteger(const toml::table& table, std::string_view key, std::int64_t fallback,
                         std::int64_t min, std::int64_t max) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return fallback;
    }
    if (const auto* v = node->as_integer()) {
        const std::int64_t i = v->get();
        // Integers outside [min, max] give the fallback rather than being clamped.
        return i >= min && i <= max ? i : fallback;
    }
    if (const auto* v = node->as_floating_point()) {
        const double d = v->get();
        if (!std::isfinite(d)) {
            refuse(*node, key, "non-finite");
        }
        // Beyond the 64-bit range or with a fraction: a value that does not fit.
        if (d >= int64Bound || d < -int64Bound || std::trunc(d) != d) {
            return fallback;
        }
        const auto i = static_cast<std::int64_t>(d);
        return i >= min && i <= max ? i : fallback;
    }
    if (const auto* v = node->as_boolean()) {
        // A boolean reads as 1 or 0 and must still lie in [min, max]; true with min 2 gives the
        // fallback.
        const std::int64_t i = v->get() ? 1 : 0;
        return i >= min && i <= max ? i : fallback;
    }
    return fallback;
}

std::int32_t readInt32(const toml::table& table, std::string_view key, std::int32_t fallback) {
    // readInteger returns only values within int32 limits or the int32 fallback, so the cast never
    // changes a value.
    return static_cast<std::int32_t>(readInteger(table, key, fallback,
                                                 std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::uint64_t readUnsigned(const toml::table& table, std::string_view key, std::uint64_t fallback) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return fallback;
    }
    // Checked here so that a fallback above 2^63 survives the signed detour.
    constexpr std::int64_t noValue = -1;
    // With min 0, -1 can come back only as the no-value marker, so a negative stored value yields
    // the caller's fallback.
    const std::int64_t i = readInteger(table, key, noValue, 0, std::numeric_limits<std::int64_t>::max());
    return i == noValue ? fallback : static_cast<std::uint64_t>(i);
}

bool readBool(const toml::table& table, std::string_view key, bool fallback) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return fallback;
    }
    if (const auto* v = node->as_boolean()) {
        return v->get();
    }
    if (const auto* v = node->as_integer()) {
        // A nonzero integer reads as true and 0 as false; floats and strings give the fallback.
        return v->get() != 0;
    }
    return fallback;
}

std::string readString(const toml::table& table, std::string_view key, const std::string& fallback) {
    const toml::node* node = table.get(key);
    if (node != nullptr) {
        // No conversion is made: a number or boolean under the key gives the fallback.
        if (const auto* v = node->as_string()) {
            return v->get();
        }
    }
    return fallback;
}

SaveResult save(const fs::path& path, std::string_view content) {
    SaveResult result;
    const fs::path directory = path.parent_path();
    // A bare file name has no parent and is written in the current directory.
    if (!directory.empty()) {
        std::error_code ec;
        fs::create_directories(directory, ec);
        if (ec) {
            result.error = "cannot create directory '" + directory.string() + "': " + ec.message();
            return result;
        }
    }
    // errno is cleared first so a failure that sets none gets no stale message, and it is copied
    // before the string is built because building it could change errno.
    errno = 0;
    if (!Vennick::writeFileAtomically(path, content)) {
        const int savedErrno = errno;
        result.error = "cannot write '" + path.string() + "'";
        if (savedErrno != 0) {
            result.error += std::string(": ") + std::strerror(savedErrno);
        }
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Mossgrid::Server::StateFile
