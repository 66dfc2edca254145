/*
 * Turns a frame read back from the window into a binary PPM image on disk. writeScreenshotFile
 * checks that the pixel buffer matches the frame's size and creates the target directory. It then
 * renders the image into memory with writePpm and hands the bytes to an atomic file write;
 * screenshotFileName supplies numbered names for these files.
 */
#include "client/agent/Screenshot.h"

#include "util/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <system_error>

namespace Mossgrid::Client {

std::string screenshotFileName(std::uint64_t counter) {
    std::ostringstream name;
    // The width is only a minimum: counter 42 gives "frame_000042.ppm", while 1234567 keeps all
    // seven digits.
    name << "frame_" << std::setw(6) << std::setfill('0') << counter << ".ppm";
    return name.str();
}

void writePpm(std::ostream& out, const FrameImage& frame) {
    out << "P6\n" << frame.width << ' ' << frame.height << "\n255\n";
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;
    // Rows are stored bottom first, so walking from height-1 down to 0 emits them top first as the
    // PPM layout wants; the caller must already have checked the buffer size.
    for (int row = frame.height - 1; row >= 0; --row) {
        out.write(reinterpret_cast<const char*>(frame.rgb.data()) + static_cast<std::size_t>(row) * rowBytes,
                  static_cast<std::streamsize>(rowBytes));
    }
}

std::string writeScreenshotFile(const std::filesystem::path& path, const FrameImage& frame) {
    const std::size_t expected =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3;
    // This guards the raw reads in writePpm: a 4x2 frame must hold exactly 24 bytes.
    if (frame.empty() || frame.rgb.size() != expected) {
        return "frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " with " +
               std::to_string(frame.rgb.size()) + " bytes";
    }
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) {
            return "cannot create " + path.parent_path().string() + ": " + error.message();
        }
    }
    std::ostringstream image;
    writePpm(image, frame);
    // Through a new file and a rename: whatever was planted at the path (a
    // link included) is replaced, never written through. Not synced, since a
    // screenshot is not worth a stall of the frame.
    Vennick::AtomicWriteOptions options;
    options.sync = false;
    if (!Vennick::writeFileAtomically(path, std::move(image).str(), options)) {
        return "cannot write " + path.string() + ": " + std::strerror(errno);
    }
    return {};
}

} // namespace Mossgrid::Client
