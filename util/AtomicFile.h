#pragma once

#include <filesystem>
#include <string_view>

namespace Vennick {

// Replaces `target` with `content` so that a crash leaves either the old file
// or the new one, never a short one: the bytes go to a temporary file that is
// flushed and then renamed over the target. The temporary file lives in
// `tempDir` when given (it must be on the same file system), beside the
// target otherwise. Returns false on any failure; the target is then untouched
// and the temporary file removed.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         const std::filesystem::path& tempDir = {});

} // namespace Vennick
