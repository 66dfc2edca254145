/*
 * Checks the exact JSON text of the agent code: jsonQuote's escaping, the action and error
 * replies, and makeStateJson's member order, grouping and number formats. The edge cases are block
 * types the catalog does not hold and non-finite floats.
 */
#include "client/agent/AgentJson.h"

#include "core/WorldCatalog.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace Mossgrid;
using namespace Mossgrid::Client;

TEST(AgentJson, QuoteEscapesQuotesBackslashesAndControlCharactersAndReplacesBrokenUtf8) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"agent-screens/frame_000001.ppm", R"("agent-screens/frame_000001.ppm")"},
        {R"(C:\shots\"a")", R"("C:\\shots\\\"a\"")"},
        {"line\nbreak\r\t", R"("line\u000abreak\u000d\u0009")"},
        {std::string("\x01\x1f\x20\x7f", 4), "\"\\u0001\\u001f \x7f\""},
        {"gr\xc3\xbcn", "\"gr\xc3\xbcn\""},
        // Bytes that are not UTF-8 (stray, cut, overlong, a surrogate) become U+FFFD each.
        {"a\xff\x80"
         "b",
         "\"a\xef\xbf\xbd\xef\xbf\xbd"
         "b\""},
        {"\xc3", "\"\xef\xbf\xbd\""},
        {"\xc0\xaf\"", "\"\xef\xbf\xbd\xef\xbf\xbd\\\"\""},
        {"\xed\xa0\x80\xf0\x9f\x98\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonQuote(c.text), c.expected);
    }
}

TEST(AgentJson, ActionAndErrorReplies) {
    EXPECT_EQ(makeActionReply(""), R"({"ok":true,"latestScreenshot":""})");
    EXPECT_EQ(makeActionReply(R"(a\b)"), R"({"ok":true,"latestScreenshot":"a\\b"})");
    EXPECT_EQ(makeErrorReply("observe timed out"), R"({"ok":false,"error":"observe timed out"})");
}

// A camera pitch of -0.0 checks that the sign survives as "-0.000".
AgentPlayerState samplePlayer() {
    AgentPlayerState p;
    p.position = {1.5f, 20.0f, -3.25f};
    p.speed = {0.0f, -0.5f, 0.0f};
    p.onSurface = true;
    p.cameraPosition = {1.5f, 25.0f, -3.25f};
    p.cameraFront = {0.0f, 0.0f, -1.0f};
    p.cameraYaw = -90.0f;
    p.cameraPitch = -0.0f;
    p.underwaterAmount = 0.25f;
    p.selectedBlock = BlockType::Rock;
    p.blockEditMode = true;
    p.brushRadius = 2;
    p.brushOrientation = "horizontal_xz";
    p.brushShape = "plane";
    return p;
}

TEST(AgentJson, StateObjectMembersGroupsAndNumberFormats) {
    AgentState preGame;
    AgentState inGame;
    inGame.inGame = true;
    inGame.player = samplePlayer();
    AgentState hit = inGame;
    hit.player->hit = true;
    hit.player->hitBlock = {1, 19, -4};
    hit.player->placeBlock = {1, 20, -4};
    // The expected text shows these arguments as quantity 200, moisture 30, variant 5,
    // absorptionAccumulator 7 and plantStress 9.
    hit.player->hitBlockWord = Packed::make(BlockType::Grass, 200, 30, 5, 7, 9);
    hit.networkEnabled = true;
    hit.connected = true;
    // 4000000000 is beyond the signed 32-bit range and must appear in full.
    hit.playerId = 4000000000u;
    AgentState noPlayer;
    noPlayer.inGame = true;
    noPlayer.networkEnabled = true;
    noPlayer.connected = true;
    noPlayer.playerId = 7;

    // Floats carry three decimals, and flying and inWater appear as false because samplePlayer
    // leaves them unset.
    const std::string player =
        R"(,"player":{"pos":[1.500,20.000,-3.250],"speed":[0.000,-0.500,0.000],"onSurface":true,)"
        R"("flying":false,"inWater":false},"camera":{"pos":[1.500,25.000,-3.250],"front":[0.000,0.000,-1.000],)"
        R"("yaw":-90.000,"pitch":-0.000,"underwaterAmount":0.250})";
    const std::string placement =
        R"(,"placement":{"enabled":true,"brushRadius":2,"brushOrientation":"horizontal_xz","brushShape":"plane"})";
    struct Case {
        const char* name;
        const AgentState& state;
        const char* latest;
        std::string expected;
    };
    // Before a game only hasWorld, latestScreenshot and network appear. The hit case adds the
    // target block members, and playerId appears only where a connection is set. A game without a
    // player gives hasWorld true but skips the player, camera, selection and placement groups.
    const Case cases[] = {
        {"before a game", preGame, "",
         R"({"ok":true,"hasWorld":false,"latestScreenshot":"","network":{"enabled":false,"connected":false}})"},
        {"no target", inGame, "s/frame_000002.ppm",
         R"({"ok":true,"hasWorld":true,"latestScreenshot":"s/frame_000002.ppm")" + player +
             R"(,"selection":{"selectedBlock":"rock","hit":false})" + placement +
             R"(,"network":{"enabled":false,"connected":false}})"},
        {"target and connection", hit, "",
         R"({"ok":true,"hasWorld":true,"latestScreenshot":"")" + player +
             R"(,"selection":{"selectedBlock":"rock","hit":true,"hitBlock":[1,19,-4],"placeBlock":[1,20,-4],)"
             R"("targetType":"grass","quantity":200,"moisture":30,"variant":5,"absorptionAccumulator":7,)"
             R"("plantStress":9})" +
             placement + R"(,"network":{"enabled":true,"connected":true,"playerId":4000000000}})"},
        {"in a game without a player", noPlayer, "",
         R"({"ok":true,"hasWorld":true,"latestScreenshot":"","network":{"enabled":true,"connected":true,"playerId":7}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeStateJson(c.state, c.latest), c.expected) << c.name;
    }
}

TEST(AgentJson, BlockTypesTheCatalogDoesNotHoldAndNonFiniteNumbersStillGiveStrictJson) {
    AgentState state;
    state.inGame = true;
    state.player = samplePlayer();
    // 99 and 200 are values the catalog does not hold, so both names come out as "unknown".
    state.player->selectedBlock = static_cast<BlockType>(99);
    state.player->hit = true;
    state.player->hitBlockWord = Packed::make(static_cast<BlockType>(200), 0, 0, 0);
    state.player->position.x = std::numeric_limits<float>::quiet_NaN();
    state.player->cameraYaw = -std::numeric_limits<float>::infinity();
    const std::string json = makeStateJson(state, "");
    // NaN and negative infinity both come out as null, so the output stays strict JSON.
    for (const char* member : {R"("selectedBlock":"unknown")", R"("targetType":"unknown")",
                               R"("pos":[null,20.000,-3.250])", R"("yaw":null,"pitch":-0.000)"}) {
        EXPECT_NE(json.find(member), std::string::npos) << member << " in " << json;
    }
}

} // namespace
