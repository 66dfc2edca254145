/*
 * Carries agent requests from the agent server's thread to the main thread, and writes
 * screenshots. Agent-thread calls queue an action line or an observe request under the mutex,
 * within bounds on count and bytes. Once a frame, processPending takes the whole queue and runs it
 * in order, answering observe requests through their promises. It halts at a screenshot request,
 * which afterFrame takes once the frame is drawn; afterFrame also writes periodic screenshots and
 * prunes old ones. latestScreenshot is shared with the agent thread under the same mutex.
 */
#include "client/agent/AgentController.h"

#include "client/agent/AgentJson.h"
#include "client/agent/AgentRequestReader.h"
#include "client/agent/AgentTarget.h"
#include "client/agent/Screenshot.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace Mossgrid::Client {

namespace {

// Enough of a request line to recognise it in the log.
constexpr std::size_t LoggedLineLength = 200;

// Copies the UTF-8 bytes of the path into a std::string, whatever the native path encoding.
std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// For example, a 250-character line becomes its first 200 characters plus "...".
std::string shortened(const std::string& line) {
    if (line.size() <= LoggedLineLength) {
        return line;
    }
    return line.substr(0, LoggedLineLength) + "...";
}

} // namespace

// The server gets this->options, not the parameter, which has been moved from; options is declared
// before server, so it is already initialised here.
AgentController::AgentController(AgentTarget& target, AgentOptions options, Vennick::Logger* logger,
                                 std::ostream& messages)
    : target(&target), options(std::move(options)), log{logger, "AgentController"},
      server(std::make_unique<AgentServer>(*this, this->options.bindHost, this->options.port,
                                           this->options.allowRemote, messages)) {}

AgentController::~AgentController() {
    // No agent thread may reach the queue or the screenshot path after this.
    server->stop();
}

void AgentController::start() {
    std::filesystem::create_directories(options.screenshotDir);
    server->start();
}

void AgentController::stop() {
    if (server) {
        server->stop();
    }
}

bool AgentController::enqueue(AgentRequest request) {
    std::lock_guard lock(mutex);
    const std::size_t bytes = request.line.size();
    // Written as a subtraction so that pendingBytes + bytes cannot overflow; pendingBytes never
    // exceeds the maximum, so nothing underflows. With 10 bytes left, a 20-byte line is refused.
    // An observe request has an empty line, so it counts only against the request bound.
    if (pendingRequests >= options.maxPendingRequests || bytes > options.maxPendingBytes - pendingBytes) {
        return false;
    }
    requests.push_back(std::move(request));
    ++pendingRequests;
    pendingBytes += bytes;
    return true;
}

bool AgentController::enqueueAction(std::string line) {
    return enqueue(AgentRequest{std::move(line), nullptr, false});
}

std::string AgentController::observe() {
    // Shared with the queued request, so the promise outlives this call when it times out; the
    // late answer then has no future to reach.
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> future = promise->get_future();
    if (!enqueue(AgentRequest{{}, promise, true})) {
        return Client::makeErrorReply(TooManyPendingRequests);
    }
    if (future.wait_for(options.observeTimeout) != std::future_status::ready) {
        // The request stays queued; its late answer is dropped.
        return Client::makeErrorReply("observe timed out");
    }
    return future.get();
}

std::string AgentController::makeActionReply() {
    std::string latest;
    {
        std::lock_guard lock(mutex);
        // Copied under the lock because the main thread replaces it; the reply is built outside
        // the lock.
        latest = latestScreenshot;
    }
    return Client::makeActionReply(latest);
}

void AgentController::processPending() {
    std::deque<AgentRequest> batch;
    {
        std::lock_guard lock(mutex);
        // Swapping lets the agent thread keep queueing while the batch runs. The pending counts
        // drop only afterwards, so the bounds still cover the requests taken out.
        batch.swap(requests);
    }
    std::size_t doneRequests = 0;
    std::size_t doneBytes = 0;
    // executeAction sets screenshotRequested on a screenshot command, which halts the batch; the
    // rest goes back to the queue.
    while (!batch.empty() && !screenshotRequested) {
        AgentRequest request = std::move(batch.front());
        batch.pop_front();
        ++doneRequests;
        doneBytes += request.line.size();
        if (request.observe) {
            if (!request.reply) {
                continue;
            }
            std::string reply;
            try {
                reply = makeStateJson();
            } catch (const std::exception& e) {
                logFailure(std::string("observe failed: ") + e.what());
                reply = Client::makeErrorReply(e.what());
            } catch (...) {
                logFailure("observe failed: unknown error");
                reply = Client::makeErrorReply("unknown error");
            }
            // Each observe request that has a promise is answered, also on failure, so its agent
            // thread is not left waiting for the timeout.
            request.reply->set_value(std::move(reply));
            continue;
        }
        try {
            executeAction(request.line);
        } catch (const std::exception& e) {
            logFailure(std::string("request failed: ") + e.what() + ": " + shortened(request.line));
        } catch (...) {
            logFailure("request failed: unknown error: " + shortened(request.line));
        }
    }
    std::lock_guard lock(mutex);
    pendingRequests -= doneRequests;
    pendingBytes -= doneBytes;
    // Behind a screenshot request: back to the front, in order.
    requests.insert(requests.begin(), std::make_move_iterator(batch.begin()),
                    std::make_move_iterator(batch.end()));
}

std::string AgentController::makeStateJson() {
    // Only the main thread writes latestScreenshot, so it reads it unlocked.
    return Client::makeStateJson(target->agentState(), latestScreenshot);
}

void AgentController::afterFrame(double frameTime) {
    // The flag is cleared whatever takeScreenshot returns, so a failed screenshot is not retried
    // next frame.
    const bool requested = std::exchange(screenshotRequested, false);
    if (requested) {
        takeScreenshot();
    }
    if (options.screenshotIntervalMs <= 0) {
        return;
    }
    // With a 500 ms interval, the last screenshot at 10.0 s and this frame at 10.3 s: 0.3 < 0.5,
    // so no periodic screenshot yet.
    if (frameTime - lastScreenshotTime < static_cast<double>(options.screenshotIntervalMs) / 1000.0) {
        return;
    }
    // A requested screenshot just taken stands in for the periodic one. It never enters the pruned
    // list, so it stays on disk.
    if (!requested) {
        if (std::optional<std::filesystem::path> path = writeScreenshot()) {
            periodicScreenshots.push_back(std::move(*path));
            removeOldPeriodicScreenshots();
        }
    }
    // Also after a failure, so that a broken directory is not retried every frame.
    lastScreenshotTime = frameTime;
}

bool AgentController::takeScreenshot() {
    return writeScreenshot().has_value();
}

std::optional<std::filesystem::path> AgentController::writeScreenshot() {
    try {
        const FrameImage frame = target->agentCaptureFrame();
        if (frame.empty()) {
            return std::nullopt;
        }
        // The counter advances only after a successful write, so a failed attempt reuses the
        // number.
        const std::uint64_t number = screenshotCounter + 1;
        const std::filesystem::path path = options.screenshotDir / screenshotFileName(number);
        const std::string error = writeScreenshotFile(path, frame);
        if (!error.empty()) {
            logFailure("screenshot not written: " + error);
            return std::nullopt;
        }
        screenshotCounter = number;
        // The lock covers latestScreenshot only, which the agent thread reads in makeActionReply.
        std::lock_guard lock(mutex);
        latestScreenshot = pathText(path);
        return path;
    } catch (const std::exception& e) {
        logFailure(std::string("screenshot not written: ") + e.what());
        return std::nullopt;
    }
}

void AgentController::removeOldPeriodicScreenshots() {
    // The newest stays whatever the bound: it may be the latest reported.
    const std::size_t kept = std::max<std::size_t>(options.keptPeriodicScreenshots, 1);
    while (periodicScreenshots.size() > kept) {
        std::error_code error;
        std::filesystem::remove(periodicScreenshots.front(), error);
        if (error) {
            logFailure("old screenshot not removed: " + pathText(periodicScreenshots.front()) + ": " +
                       error.message());
        }
        // The path is dropped from the list even when removal failed, so one stuck file cannot
        // stall the pruning.
        periodicScreenshots.pop_front();
    }
}

void AgentController::logFailure(const std::string& text) {
    log.log(Vennick::LogFailure, text);
}

} // namespace Mossgrid::Client
