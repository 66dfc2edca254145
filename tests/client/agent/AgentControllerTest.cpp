/*
 * Drives AgentController against FakeAgentTarget, which records each call it gets as a string in
 * `calls`, and checks those calls, the replies, the log text and the screenshot files. Lines
 * queued with enqueueAction are carried out only by processPending, as on the main thread. A
 * blocking observe call is answered by processPending, so tests poll it from a second thread.
 * Screenshots are written by afterFrame, given a frame time in seconds, as numbered PPM files
 * under a temporary directory.
 */
#include "client/agent/AgentController.h"

#include "client/agent/AgentJson.h"
#include "tests/client/agent/FakeAgentTarget.h"
#include "tests/support/TempDir.h"

#include "util/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;
using Mossgrid::Test::FakeAgentTarget;
using Mossgrid::Test::TempDir;
using Strings = std::vector<std::string>;

class AgentControllerTest : public ::testing::Test {
protected:
    // `dir` is declared before `logger`, so it is built first and the log path inside it is
    // usable; `logText` reads that file back.
    AgentControllerTest() : logger((dir / "client.log").string(), 3) {}

    // Each call replaces the controller. The fixture's `screenshotDir` overrides the one in
    // `options`, so a test can change the directory and call make again to apply it.
    AgentController& make(AgentOptions options = {}) {
        options.screenshotDir = screenshotDir;
        controller = std::make_unique<AgentController>(target, options, &logger, messages);
        return *controller;
    }

    // Runs one line through the queue as the main thread does.
    void run(const std::string& line) {
        controller->enqueueAction(line);
        controller->processPending();
    }

    // An observe request answered by "frames" on this thread.
    std::string observe() {
        // observe blocks until processPending answers it. Running it on another thread and calling
        // processPending every millisecond until it is ready plays the frame loop's part.
        auto reply = std::async(std::launch::async, [this] { return controller->observe(); });
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            controller->processPending();
        }
        return reply.get();
    }

    std::string logText() { return TempDir::readFile(dir / "client.log"); }

    TempDir dir;
    std::filesystem::path screenshotDir = dir / "shots";
    Vennick::Logger logger;
    std::ostringstream messages;
    FakeAgentTarget target;
    std::unique_ptr<AgentController> controller;
};

TEST_F(AgentControllerTest, CommandsInTableOrder) {
    struct Case {
        const char* line;
        bool editMode;
        Strings calls;
    };
    // The numbers after key, select, place and setBlock are the codes the fake records. A missing
    // "down" counts as up, and the string "true" as down. setBlock rounds half away from zero (2.5
    // to 3, -2.5 to -3, 0.49 to 0) and turns nan or inf into 0. It drops the request when the type
    // is missing or a coordinate is outside the 32-bit range (3e9, -2147483649). An empty "type"
    // falls back to "block", while an unknown one drops the request. click and the target commands
    // act only in edit mode.
    const Case cases[] = {
        {R"({"cmd":"key","name":"forward","down":true})", false, {"key 87 down"}},
        {R"({"cmd":"key","name":"down","down":"true"})", false, {"key 340 down"}},
        {R"({"cmd":"key","name":"sprint","down":false})", false, {"key 340 up"}},
        {R"({"cmd":"key","name":"jump"})", false, {"key 32 up"}},
        {R"({"cmd":"key","name":"fly","down":true})", false, {}},
        // Key comes first in the table, wherever its pattern stands.
        {R"({"cmd":"look","deltaYaw":5,"x":{"cmd":"key","name":"right","down":true}})",
         false,
         {"key 68 down"}},
        {R"({"cmd":"setBlockEditMode","enabled":true})", false, {"editMode on"}},
        {R"({"cmd":"setBlockEditMode"})", true, {"editMode off"}},
        {R"({"cmd":"toggleBlockEditMode"})", false, {"editMode on"}},
        {R"({"cmd":"selectBlock","type":"","block":"water"})", false, {"select 3"}},
        {R"({"cmd":"selectBlock","type":"lava","block":"water"})", false, {}},
        {R"({"cmd":"click"})", false, {}},
        {R"({"cmd":"click"})", true, {"place 1"}},
        {R"({"cmd":"click","button":"middle"})", true, {"place 1"}},
        {R"({"cmd":"click","button":"primary"})", true, {"remove"}},
        {R"({"cmd":"placeTarget","type":"soil"})", true, {"place 4"}},
        {R"({"cmd":"placeTarget","type":"soil"})", false, {}},
        {R"({"cmd":"placeTarget"})", true, {}},
        {R"({"cmd":"removeTarget"})", true, {"remove"}},
        {R"({"cmd":"removeTarget"})", false, {}},
        {R"({"cmd":"setBlock","x":2.5,"y":-2.5,"z":0.49,"type":"rock"})", false, {"setBlock 3 -3 0 1"}},
        {R"({"cmd":"setBlock","x":-2147483648,"y":2147483647,"z":0,"block":"crop"})",
         false,
         {"setBlock -2147483648 2147483647 0 5"}},
        {R"({"cmd":"setBlock","x":nan,"y":1,"z":inf,"type":"rock"})", false, {"setBlock 0 1 0 1"}},
        {R"({"cmd":"setBlock","x":1,"y":2,"z":3})", false, {}},
        {R"({"cmd":"setBlock","x":3e9,"y":0,"z":0,"type":"rock"})", false, {}},
        {R"({"cmd":"setBlock","x":0,"y":-2147483649,"z":0,"type":"rock"})", false, {}},
        {R"({"cmd":"refill"})", false, {"refill"}},
        {R"({"cmd":"jump"})", false, {}},
        {"", false, {}},
        {"not json at all", false, {}},
    };
    make();
    for (const Case& c : cases) {
        // Each case starts from no calls, its own edit mode and Rock selected, so "place 1" comes
        // from the selection.
        target.calls.clear();
        target.editMode = c.editMode;
        target.selected = BlockType::Rock;
        run(c.line);
        EXPECT_EQ(target.calls, c.calls) << c.line;
    }
}

TEST_F(AgentControllerTest, LookIsRelativeSetLookAbsolutePitchClamped) {
    struct Case {
        const char* line;
        float yaw;
        float pitch;
    };
    // setLook sets absolute angles and look adds to the current ones: -90 + 30.5 gives -59.5.
    // Pitch is clamped to [-70, 70]. A nan, a string or a delta too large for a float (1e39)
    // leaves the angle as it was, while a yaw of 1e300 is ignored even though a pitch of 1e300
    // clamps to 70.
    const Case cases[] = {
        {R"({"cmd":"setLook","yaw":10})", 10.0f, 0.0f},
        {R"({"cmd":"setLook","pitch":95})", -90.0f, 70.0f},
        {R"({"cmd":"look","deltaPitch":-200})", -90.0f, -70.0f},
        {R"({"cmd": "look","deltaYaw":30.5,"deltaPitch":5})", -59.5f, 5.0f},
        {R"({"cmd":"look"})", -90.0f, 0.0f},
        {R"({"cmd":"setLook","yaw":nan,"pitch":"12"})", -90.0f, 0.0f},
        {R"({"cmd":"setLook","yaw":1e300,"pitch":1e300})", -90.0f, 70.0f},
        {R"({"cmd":"look","deltaYaw":1e39})", -90.0f, 0.0f},
    };
    make();
    for (const Case& c : cases) {
        target.yaw = -90.0f;
        target.pitch = 0.0f;
        target.calls.clear();
        run(c.line);
        // Even a request that changes nothing still makes exactly one call on the target.
        EXPECT_EQ(target.calls.size(), 1u) << c.line;
        EXPECT_EQ(target.yaw, c.yaw) << c.line;
        EXPECT_EQ(target.pitch, c.pitch) << c.line;
    }
}

TEST_F(AgentControllerTest, ActionsBeforeAGameAreDropped) {
    // With `canAct` false, every action is dropped, screenshot requests included, but observe
    // still answers, with hasWorld false.
    target.canAct = false;
    target.frame = {1, 1, {1, 2, 3}};
    make();
    for (const char* line : {R"({"cmd":"key","name":"forward","down":true})", R"({"cmd":"refill"})",
                             R"({"cmd":"screenshot"})", R"({"cmd":"setBlock","type":"rock"})"}) {
        run(line);
    }
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(controller->screenshotCount(), 0u);
    EXPECT_EQ(
        observe(),
        R"({"ok":true,"hasWorld":false,"latestScreenshot":"","network":{"enabled":false,"connected":false}})");
}

TEST_F(AgentControllerTest, AFailingRequestIsLoggedAndTheBatchGoesOn) {
    make();
    // The refill that throws is logged with its line and the next request in the same batch still
    // runs.
    target.refillThrows = true;
    controller->enqueueAction(R"({"cmd":"refill"})");
    controller->enqueueAction(R"({"cmd":"key","name":"left","down":true})");
    controller->processPending();
    EXPECT_EQ(target.calls, Strings{"key 65 down"});
    EXPECT_NE(logText().find("request failed: connection broken: {\"cmd\":\"refill\"}"), std::string::npos);

    // A state that cannot be read answers the observe request with the error.
    target.state.inGame = true;
    target.state.player = AgentPlayerState{};
    target.stateThrows = true;
    EXPECT_EQ(observe(), R"({"ok":false,"error":"no state"})");
    target.stateThrows = false;
    target.state.player->selectedBlock = BlockType::Water;
    EXPECT_NE(observe().find(R"("selectedBlock":"water")"), std::string::npos);
}

// Nothing calls processPending during the first observe, so it gives up after the 100 ms timeout.
TEST_F(AgentControllerTest, ObserveTimesOutWithoutFrames) {
    AgentOptions options;
    options.observeTimeout = std::chrono::milliseconds(100);
    make(options);
    EXPECT_EQ(controller->observe(), R"({"ok":false,"error":"observe timed out"})");
    // The late answer of the timed-out request goes nowhere.
    controller->processPending();
    EXPECT_EQ(observe().substr(0, 12), R"({"ok":true,")");
}

TEST_F(AgentControllerTest, TheQueueIsBoundedInRequestsAndBytesUntilTheyAreCarriedOut) {
    AgentOptions options;
    options.maxPendingRequests = 3;
    options.maxPendingBytes = 25;
    make(options);
    // Limits are 3 requests and 25 bytes, inclusive: 10 + 10 + 10 = 30 is refused, 10 + 10 + 5 =
    // 25 fits, and an empty fourth line is refused by count. observe is refused too while the
    // queue is full, and after processPending there is room again.
    const std::string ten(10, 'x');
    EXPECT_TRUE(controller->enqueueAction(ten));
    EXPECT_TRUE(controller->enqueueAction(ten));
    EXPECT_FALSE(controller->enqueueAction(ten));    // 30 bytes
    EXPECT_TRUE(controller->enqueueAction("12345")); // 25 bytes
    EXPECT_FALSE(controller->enqueueAction(""));     // a fourth request
    EXPECT_EQ(controller->observe(), R"({"ok":false,"error":"too many pending requests"})");
    controller->processPending();
    EXPECT_TRUE(controller->enqueueAction(ten));
    controller->processPending();

    // Requests held back behind a screenshot still count until they run.
    target.frame = {1, 1, {1, 2, 3}};
    EXPECT_TRUE(controller->enqueueAction(R"({"cmd":"screenshot"})"));
    EXPECT_TRUE(controller->enqueueAction("a"));
    EXPECT_TRUE(controller->enqueueAction("b"));
    controller->processPending();
    EXPECT_TRUE(controller->enqueueAction("c"));
    EXPECT_FALSE(controller->enqueueAction("d"));
    controller->afterFrame(0.0);
    controller->processPending();
    EXPECT_TRUE(controller->enqueueAction("e"));
}

TEST_F(AgentControllerTest, ScreenshotFileIsAP6TopRowFirstAndBecomesTheLatest) {
    // 3 x 2, bottom row first as read back.
    target.frame = {3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    make();
    EXPECT_EQ(controller->makeActionReply(), R"({"ok":true,"latestScreenshot":""})");
    // Each is taken once its frame has been drawn.
    run(R"({"cmd":"screenshot"})");
    EXPECT_EQ(controller->screenshotCount(), 0u);
    controller->afterFrame(0.0);
    run(R"({"cmd":"screenshot"})");
    controller->afterFrame(0.0);

    const std::filesystem::path first = screenshotDir / "frame_000001.ppm";
    const std::filesystem::path second = screenshotDir / "frame_000002.ppm";
    const std::string expected = std::string("P6\n3 2\n255\n") +
                                 std::string{10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(TempDir::readFile(first), expected);
    EXPECT_EQ(TempDir::readFile(second), expected);
    EXPECT_EQ(controller->screenshotCount(), 2u);
    // The action reply names the newest file written.
    EXPECT_EQ(controller->makeActionReply(), makeActionReply(second.string()));
}

TEST_F(AgentControllerTest, RequestsBehindAScreenshotWaitForTheNextFrame) {
    target.frame = {1, 1, {1, 2, 3}};
    AgentOptions options;
    options.screenshotIntervalMs = 500;
    make(options);
    // processPending stops at the first screenshot request, so the key request waits for the
    // frame.
    controller->enqueueAction(R"({"cmd":"screenshot"})");
    controller->enqueueAction(R"({"cmd":"key","name":"left","down":true})");
    controller->enqueueAction(R"({"cmd":"screenshot"})");
    controller->processPending();
    EXPECT_TRUE(target.calls.empty());
    // Due and requested in the same frame: one file.
    controller->afterFrame(0.6);
    EXPECT_EQ(controller->screenshotCount(), 1u);
    controller->processPending();
    EXPECT_EQ(target.calls, Strings{"key 65 down"});
    // The second requested screenshot is taken at 0.7, before the next periodic one is due.
    controller->afterFrame(0.7);
    EXPECT_EQ(controller->screenshotCount(), 2u);
    // An observe request after a screenshot request names that screenshot.
    controller->enqueueAction(R"({"cmd":"screenshot"})");
    // The observe queued behind a screenshot request answers only after that frame, naming
    // frame_000003.
    auto reply = std::async(std::launch::async, [this] { return controller->observe(); });
    while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        controller->processPending();
        controller->afterFrame(0.8);
    }
    EXPECT_NE(
        reply.get().find(R"("latestScreenshot":")" + (screenshotDir / "frame_000003.ppm").string() + "\""),
        std::string::npos);
}

TEST_F(AgentControllerTest, ScreenshotThatCannotBeWrittenIsLoggedAndNotReported) {
    target.frame = {1, 1, {9, 9, 9}};
    // Creating directories below a regular file fails, so the write fails, the count and the
    // latest path stay unchanged, and a log line is written.
    TempDir::writeFile(dir / "file", "x");
    screenshotDir = dir / "file" / "shots"; // below a regular file
    make();
    EXPECT_FALSE(controller->takeScreenshot());
    EXPECT_EQ(controller->screenshotCount(), 0u);
    EXPECT_EQ(controller->makeActionReply(), R"({"ok":true,"latestScreenshot":""})");
    EXPECT_NE(logText().find("screenshot not written"), std::string::npos);

    // A minimised window (no framebuffer) writes nothing and logs nothing.
    target.frame = {};
    screenshotDir = dir / "shots";
    make();
    EXPECT_FALSE(controller->takeScreenshot());
    EXPECT_FALSE(std::filesystem::exists(screenshotDir));
}

TEST_F(AgentControllerTest, ScreenshotsReplaceALinkAtTheirPathAndOnlyTheNewestPeriodicOnesStay) {
    target.frame = {1, 1, {1, 2, 3}};
    std::filesystem::create_directories(screenshotDir);
    TempDir::writeFile(dir / "victim", "mine");
    // A symlink sits at the name the first screenshot will use.
    std::filesystem::create_symlink(dir / "victim", screenshotDir / "frame_000001.ppm");
    AgentOptions options;
    options.screenshotIntervalMs = 1000;
    options.keptPeriodicScreenshots = 2;
    make(options);

    controller->afterFrame(1.0); // periodic 1, over the link
    // The link is replaced by a regular file rather than written through, so the file it pointed
    // to keeps its content.
    EXPECT_EQ(TempDir::readFile(dir / "victim"), "mine");
    EXPECT_FALSE(std::filesystem::is_symlink(screenshotDir / "frame_000001.ppm"));
    EXPECT_EQ(TempDir::readFile(screenshotDir / "frame_000001.ppm"),
              std::string("P6\n1 1\n255\n\x01\x02\x03"));

    run(R"({"cmd":"screenshot"})");
    controller->afterFrame(1.5); // requested 2
    // Files 1, 3, 4 and 5 are periodic and 2 was requested. With two periodic files kept, 1 and 3
    // are removed, while the requested one stays.
    for (const double time : {2.0, 3.0, 4.0}) {
        controller->afterFrame(time); // periodic 3, 4, 5
    }
    Strings files;
    for (const auto& entry : std::filesystem::directory_iterator(screenshotDir)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Strings{"frame_000002.ppm", "frame_000004.ppm", "frame_000005.ppm"}));
    EXPECT_EQ(controller->makeActionReply(), makeActionReply((screenshotDir / "frame_000005.ppm").string()));
}

TEST_F(AgentControllerTest, PeriodicScreenshotsFollowTheFrameTime) {
    target.frame = {1, 1, {1, 2, 3}};
    AgentOptions options;
    options.screenshotIntervalMs = 500;
    make(options);
    std::vector<std::uint64_t> counts;
    // With a 500 ms interval the count reaches 1 at 0.5, 2 at 1.0 and 3 at 1.7; 0.2, 0.9 and 1.8
    // add nothing.
    for (const double time : {0.0, 0.2, 0.5, 0.9, 1.0, 1.7, 1.8}) {
        controller->afterFrame(time);
        counts.push_back(controller->screenshotCount());
    }
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 0, 1, 1, 2, 3, 3}));

    // An interval of zero or less turns periodic screenshots off, even after 100 s.
    for (const std::int64_t interval : {0, -5}) {
        options.screenshotIntervalMs = interval;
        make(options);
        controller->afterFrame(100.0);
        EXPECT_EQ(controller->screenshotCount(), 0u);
    }
}

} // namespace
