#pragma once

// Where the benchmarks that draw find the client's resources (shaders, fonts).

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace Mossgrid::Bench {

// The resources directory: given, or the first "resources" with the voxel
// shaders in it above the program's directory.
inline std::optional<std::filesystem::path> findResources(const char* argv0, const std::string& given) {
    if (!given.empty()) {
        return std::filesystem::path(given);
    }
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(argv0, ec).parent_path();
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / "resources" / "shaders" / "voxel-vertex.glsl", ec)) {
            return dir / "resources";
        }
    }
    return std::nullopt;
}

} // namespace Mossgrid::Bench
