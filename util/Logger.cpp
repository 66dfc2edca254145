#include "util/Logger.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <system_error>

namespace Vennick {

Logger::Logger(const std::string& path, std::int32_t level) : path(path), level(level) {
    // Unbuffered: each line leaves in one write, so a line that fails to go
    // out (disk full) is not kept and retried in front of a later one.
    stream.rdbuf()->pubsetbuf(nullptr, 0);
    stream.open(path, std::ios::out | std::ios::trunc);
    if (!stream.is_open()) {
        // The stream's own failure names no file.
        const int error = errno;
        throw std::ios_base::failure("Cannot open log file '" + path + "'",
                                     std::error_code(error, std::generic_category()));
    }
    stream.exceptions(std::ios::failbit | std::ios::badbit);
}

Logger::~Logger() {
    try {
        stream.close();
    } catch (const std::ios_base::failure&) {
        // Nothing is pending in an unbuffered stream; a failing close loses nothing.
    }
}

void Logger::writeLine(LogLevel messageLevel, std::string_view tag, const LogWriter& writer) {
    // The text is formatted outside the lock into a fresh stream: a writer
    // that throws leaves no half line behind, and format flags it sets do not
    // carry over to the next line.
    std::ostringstream text;
    writer(text);

    std::lock_guard lock(mutex);
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    std::tm local{};
    ::localtime_r(&seconds, &local);

    std::ostringstream line;
    line << "level " << static_cast<std::int32_t>(messageLevel) << ' ' << tag << ' '
         << std::put_time(&local, "%Y-%m-%d %X") << ' ' << std::move(text).str() << '\n';
    const std::string bytes = std::move(line).str();
    try {
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.flush();
    } catch (const std::ios_base::failure&) {
        // Logging must never stop the step that logs: drop the line.
        stream.clear();
    }
}

} // namespace Vennick
