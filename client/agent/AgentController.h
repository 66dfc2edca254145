#pragma once

#include "client/agent/AgentRequestHandler.h"
#include "client/agent/AgentServer.h"

#include "util/Logger.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Mossgrid::Client {

class AgentTarget;

// The [agent] values the controller and its server use, copied once.
struct AgentOptions {
    std::string bindHost = "127.0.0.1";
    std::int64_t port = 7788;
    bool allowRemote = false;
    std::filesystem::path screenshotDir = "agent-screens";
    std::int64_t screenshotIntervalMs = 500; // 0 or less: screenshots on request only
    // How long an observe request waits for the main thread.
    std::chrono::milliseconds observeTimeout{2000};
    // Bounds of the request queue while the frames stall: a request beyond
    // either is refused.
    std::size_t maxPendingRequests = 4096;
    std::size_t maxPendingBytes = 8 * 1024 * 1024;
    // Periodic screenshots this run keeps on disk; older ones it wrote are
    // removed. Requested screenshots are always kept.
    std::size_t keptPeriodicScreenshots = 1000;
};

// One queued request: an action line, or an observe request with the promise
// that carries its reply back to the waiting agent thread.
struct AgentRequest {
    std::string line;
    std::shared_ptr<std::promise<std::string>> reply;
    bool observe = false;
};

// Connects the agent thread with the main thread, which alone touches the
// world, the player, the camera and the window: the agent thread queues each
// request, the main thread takes the whole queue once a frame and carries the
// requests out in arrival order.
class AgentController final : public AgentRequestHandler {
public:
    // `logger` may be null; `messages` receives the agent server's failures.
    AgentController(AgentTarget& target, AgentOptions options, Vennick::Logger* logger,
                    std::ostream& messages);
    ~AgentController() override;
    AgentController(const AgentController&) = delete;
    AgentController& operator=(const AgentController&) = delete;

    // Creates the screenshot directory (throws the file-system error when it
    // cannot) and starts the agent thread.
    void start();
    // Ends and joins the agent thread.
    void stop();

    // Agent thread. A request beyond the queue's bounds is refused: the
    // action is not queued, the observe request answered with the error.
    bool enqueueAction(std::string line) override;
    std::string observe() override;
    std::string makeActionReply() override;

    // Main thread, first thing in each frame: carries out every queued
    // request. A request that fails is logged (an observe request is answered
    // with the error) and the next one runs. A screenshot request is taken
    // once the frame has been drawn, so the requests behind it wait for the
    // next frame: they see the screenshot as the latest.
    void processPending();
    // One action line; dropped until a game has been entered.
    void executeAction(const std::string& line);
    // The state object of an observe request.
    std::string makeStateJson();

    // Main thread, after the frame has been drawn and before the buffers are
    // swapped, with the time read at the start of the frame: the requested
    // screenshot and the periodic one (one file when both are due). A
    // periodic one beyond keptPeriodicScreenshots removes the oldest.
    void afterFrame(double frameTime);
    // Writes one screenshot and makes it the latest; false when the window
    // has no size or the file could not be written (logged, not reported).
    bool takeScreenshot();

    std::uint64_t screenshotCount() const { return screenshotCounter; }

private:
    // Queues a request unless the bounds are reached (agent thread).
    bool enqueue(AgentRequest request);
    // The path written, or nothing when no screenshot was taken.
    std::optional<std::filesystem::path> writeScreenshot();
    void removeOldPeriodicScreenshots();
    void applyLook(const std::string& line);
    void logFailure(const std::string& text);

    AgentTarget* target;
    const AgentOptions options;
    Vennick::LoggerContext log;
    std::unique_ptr<AgentServer> server;

    std::mutex mutex; // guards requests, the pending counts and latestScreenshot; a leaf lock
    std::deque<AgentRequest> requests;
    // Requests queued and not yet carried out, also those processPending has
    // taken out of the queue and not reached yet.
    std::size_t pendingRequests = 0;
    std::size_t pendingBytes = 0;
    double lastScreenshotTime = 0.0;
    std::string latestScreenshot;
    std::uint64_t screenshotCounter = 0;
    // The periodic screenshots of this run still on disk, oldest first.
    std::deque<std::filesystem::path> periodicScreenshots;
    // A screenshot request waits for the frame to be drawn (main thread).
    bool screenshotRequested = false;
};

} // namespace Mossgrid::Client
