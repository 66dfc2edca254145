#pragma once

#include <concepts>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace Vennick {

// Importance of a message; smaller is more important. A logger writes the
// messages whose level is at or below its own.
enum LogLevel : std::int32_t {
    LogFailure = 1, // something failed
    LogEvent = 2,   // notable events
    LogSaving = 3,  // saving
    LogTrace = 4,   // traces of object movement and landing
    LogDetail = 5,  // detailed traces of collisions and movement
};

// Writes the text of one message into the stream it is given.
using LogWriter = std::function<void(std::ostream&)>;

// One log file. Each line reads
//   "level <n> <tag> <%Y-%m-%d %X> <text>"
// and is flushed at once. The writer that produces the text is only called
// when the level passes, so filtered traces cost no formatting.
class Logger {
public:
    // Opens `path` for output, truncating it; throws std::ios_base::failure
    // "Cannot open log file '<path>': <reason>" when the file cannot be opened.
    Logger(const std::string& path, std::int32_t level);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool passes(LogLevel messageLevel) const { return level >= messageLevel; }

    // Writes one line when `messageLevel` passes; otherwise never calls the
    // writer. An exception of the writer passes out and nothing of its line is
    // written. A failing file (disk full) drops the line and never throws.
    template <typename Writer>
    requires std::invocable<Writer&, std::ostream&>
    void log(LogLevel messageLevel, std::string_view tag, Writer&& writer) {
        if (!passes(messageLevel)) {
            return;
        }
        writeLine(messageLevel, tag, LogWriter(std::ref(writer)));
    }
    template <typename Writer>
    requires std::invocable<Writer&, std::ostream&>
    void log(std::int32_t messageLevel, std::string_view tag, Writer&& writer) {
        log(static_cast<LogLevel>(messageLevel), tag, writer);
    }

    const std::string path;
    // The configured level; fixed at construction, so it is read without locking.
    const std::int32_t level;

private:
    void writeLine(LogLevel messageLevel, std::string_view tag, const LogWriter& writer);

    std::ofstream stream;
    std::mutex mutex;
};

// The logger of one part together with the tag that names the part. Parts
// embed it by value; the logger is not owned and may be null (nothing is
// written then).
struct LoggerContext {
    Logger* logger;
    std::string name;

    bool passes(LogLevel messageLevel) const { return logger != nullptr && logger->passes(messageLevel); }

    void log(LogLevel messageLevel, const std::string& text) const {
        log(messageLevel, [&text](std::ostream& out) { out << text; });
    }
    void log(std::int32_t messageLevel, const std::string& text) const {
        log(static_cast<LogLevel>(messageLevel), text);
    }

    // For texts built from values: the writer formats them into the stream.
    template <typename Writer>
    requires std::invocable<Writer&, std::ostream&>
    void log(LogLevel messageLevel, Writer&& writer) const {
        if (logger != nullptr) {
            logger->log(messageLevel, name, writer);
        }
    }
    template <typename Writer>
    requires std::invocable<Writer&, std::ostream&>
    void log(std::int32_t messageLevel, Writer&& writer) const {
        log(static_cast<LogLevel>(messageLevel), writer);
    }
};

} // namespace Vennick
