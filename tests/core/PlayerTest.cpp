/*
 * Tests Player through its MovingObject and WorldObject bases: the collision box, the construction
 * defaults, the flying flags, the printed form, and the 29-byte record written by save and read by
 * load. It also tests how RecordWriter and RecordReader encode integers. The helpers saved and
 * sampleOnSurface turn a known player into record bytes. The load tests feed those bytes through
 * std::istringstream, whole, altered or cut short, and check which fields change.
 */
#include "core/Player.h"
#include "core/RecordStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using Mossgrid::Player;

namespace {

// Binary mode keeps the bytes unchanged, so str() returns the record exactly as written.
std::string saved(Player& p) {
    std::ostringstream os(std::ios::binary);
    p.save(os);
    return os.str();
}

Player sampleOnSurface() {
    // Every byte of this id differs, so the byte order shows in the record: it is written as 04 03
    // 02 01.
    Player p(0x01020304);
    p.position = {1.5f, 20, -3};
    p.speed = {0, -0.5f, 0};
    p.onSurface = true;
    return p;
}

} // namespace

// getBox takes the position as an argument rather than reading p.position. At {0, 20, 0} it gives
// half-widths of 1 on x and z and 5 on y, so min is {-1, 15, -1} and max is {1, 25, 1}.
TEST(Player, BoxIsTwoByTenByTwoAroundThePosition) {
    const Player p(1);
    const Gl::Box box = p.getBox({0, 20, 0});
    EXPECT_EQ(box.min(), (Gl::Point{-1, 15, -1}));
    EXPECT_EQ(box.max(), (Gl::Point{1, 25, 1}));
}

TEST(Player, ConstructionDefaults) {
    const Player p(9);
    EXPECT_EQ(p.id, 9u);
    EXPECT_EQ(p.position, (Gl::Point{0, 0, 0}));
    EXPECT_EQ(p.speed, (Gl::Vector{0, 0, 0}));
    EXPECT_FALSE(p.onSurface);
    EXPECT_FALSE(p.inWater);
    EXPECT_TRUE(p.walking);
    EXPECT_FALSE(p.flying);
    EXPECT_FALSE(p.hydration.enabled);
    EXPECT_EQ(p.hydration.health, 100.0);
    EXPECT_EQ(p.hydration.waterMl, 2000.0);
    EXPECT_EQ(p.hydration.packCapacityMl, 2000.0);
    EXPECT_EQ(p.hydration.pendingThirstMl, 0.0);
    EXPECT_EQ(p.hydration.emptySeconds, 0.0);
}

// setFlying always sets walking to the opposite of flying.
TEST(Player, FlyingAndLanding) {
    Player p(1);
    p.setFlying(true);
    EXPECT_TRUE(p.flying);
    EXPECT_FALSE(p.walking);
    p.setFlying(false);
    EXPECT_FALSE(p.flying);
    EXPECT_TRUE(p.walking);

    // Landing while flying puts the player on its feet but keeps it flying.
    p.setFlying(true);
    // The call goes through a MovingObject reference; Player answers it by setting walking while
    // leaving flying true.
    Mossgrid::MovingObject& moving = p;
    moving.onLanded();
    EXPECT_TRUE(p.walking);
    EXPECT_TRUE(p.flying);
}

TEST(Player, PrintsIdAndPosition) {
    Player p(1);
    p.position = {0, 20, 0};
    std::ostringstream os;
    // The cast picks the WorldObject stream operator. Whole float coordinates print without
    // decimals.
    os << static_cast<const Mossgrid::WorldObject&>(p);
    EXPECT_EQ(os.str(), "Player(id=1, pos=[0, 20, 0])");
}

// The layout is a 4-byte id, then six 4-byte floats (position x, y, z, then speed x, y, z), then
// one byte for onSurface: 4 + 24 + 1 = 29 bytes.
TEST(Player, RecordIsTwentyNineLittleEndianBytes) {
    Player p = sampleOnSurface();
    const std::string bytes = saved(p);
    const std::vector<unsigned char> expected{
        0x04, 0x03, 0x02, 0x01, // id
        0x00, 0x00, 0xC0, 0x3F, // 1.5
        0x00, 0x00, 0xA0, 0x41, // 20
        0x00, 0x00, 0x40, 0xC0, // -3
        0x00, 0x00, 0x00, 0x00, // 0
        0x00, 0x00, 0x00, 0xBF, // -0.5
        0x00, 0x00, 0x00, 0x00, // 0
        0x01,                   // on surface
    };
    // ASSERT stops the test on a wrong size before the byte-by-byte compare.
    ASSERT_EQ(bytes.size(), Mossgrid::MovingObject::recordSize);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()), expected);

    p.onSurface = false;
    // false is written as byte 0.
    EXPECT_EQ(saved(p).back(), '\0');
}

// Only the record fields are restored. inWater, walking, flying and hydration keep the values of
// the freshly built target, not those of the original player.
TEST(Player, LoadRestoresTheRecordAndLeavesTheRestAlone) {
    Player original = sampleOnSurface();
    original.inWater = true;
    original.setFlying(true);
    original.hydration.health = 3;

    Player loaded(0);
    std::istringstream is(saved(original), std::ios::binary);
    loaded.load(is);
    // Reading exactly 29 bytes never tries to read past the end, so the stream stays good.
    EXPECT_TRUE(is.good());
    EXPECT_EQ(loaded.id, original.id);
    EXPECT_EQ(loaded.position, original.position);
    EXPECT_EQ(loaded.speed, original.speed);
    EXPECT_TRUE(loaded.onSurface);
    EXPECT_FALSE(loaded.inWater);
    EXPECT_TRUE(loaded.walking);
    EXPECT_FALSE(loaded.flying);
    EXPECT_EQ(loaded.hydration.health, 100.0);
}

// Any byte other than 1, including 2 and 255, loads as false. It also overwrites the true that was
// set before load.
TEST(Player, OnlyTheByteOneMeansOnSurface) {
    Player source = sampleOnSurface();
    for (const unsigned char last : {0, 1, 2, 255}) {
        std::string bytes = saved(source);
        bytes.back() = static_cast<char>(last);
        Player p(0);
        p.onSurface = true;
        std::istringstream is(bytes, std::ios::binary);
        p.load(is);
        EXPECT_EQ(p.onSurface, last == 1) << int(last);
    }
}

// A field is stored only once all its bytes are read. Example: 10 bytes hold the id (4) and
// position.x (4 more), but only 2 of position.y's 4, so y keeps its old value. 22 bytes reach
// speed.x, which ends at 20. 28 bytes hold everything but the flag byte, so onSurface is never
// read.
TEST(Player, ShortRecordLeavesEveryUnreadFieldUnchanged) {
    Player source = sampleOnSurface();
    const std::string full = saved(source);
    const Gl::Point before{7, 8, 9};
    const Gl::Vector speedBefore{4, 5, 6};

    // Cut inside and between fields; a partly present field counts as unread.
    struct Case {
        std::size_t length;
        bool id;
        int positionFields;
        int speedFields;
    };
    const Case cases[] = {
        {0, false, 0, 0}, {3, false, 0, 0}, {4, true, 0, 0},  {10, true, 1, 0},
        {16, true, 3, 0}, {22, true, 3, 1}, {28, true, 3, 3},
    };
    for (const auto& c : cases) {
        Player p(77);
        p.position = before;
        p.speed = speedBefore;
        std::istringstream is(full.substr(0, c.length), std::ios::binary);
        p.load(is);
        SCOPED_TRACE(c.length);
        // Every cut record leaves the stream's fail bit set.
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(p.id, c.id ? source.id : 77u);
        EXPECT_EQ(p.position.x, c.positionFields > 0 ? source.position.x : before.x);
        EXPECT_EQ(p.position.y, c.positionFields > 1 ? source.position.y : before.y);
        EXPECT_EQ(p.position.z, c.positionFields > 2 ? source.position.z : before.z);
        EXPECT_EQ(p.speed.x, c.speedFields > 0 ? source.speed.x : speedBefore.x);
        EXPECT_EQ(p.speed.y, c.speedFields > 1 ? source.speed.y : speedBefore.y);
        EXPECT_EQ(p.speed.z, c.speedFields > 2 ? source.speed.z : speedBefore.z);
        EXPECT_FALSE(p.onSurface);
    }
}

// writeU64 writes the low byte first (01 to 08), and -504 as an I32 is 0xFFFFFE08, written as 08
// FE FF FF, for 12 bytes in all. A third read finds no bytes: it returns false and leaves y at 42.
// A reader built with no catalog reports nullptr.
TEST(RecordStream, IntegerFieldsAreLittleEndianAndRoundTrip) {
    std::ostringstream os(std::ios::binary);
    Mossgrid::RecordWriter w(os);
    w.writeU64(0x0807060504030201ull);
    w.writeI32(-504);
    const std::string bytes = os.str();
    EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x08\xFE\xFF\xFF", 12));

    std::istringstream is(bytes, std::ios::binary);
    Mossgrid::RecordReader r(is);
    std::uint64_t word = 0;
    std::int32_t x = 0, y = 42;
    EXPECT_TRUE(r.readU64(word));
    EXPECT_TRUE(r.readI32(x));
    EXPECT_FALSE(r.readI32(y));
    EXPECT_EQ(word, 0x0807060504030201ull);
    EXPECT_EQ(x, -504);
    EXPECT_EQ(y, 42);
    EXPECT_EQ(r.catalog(), nullptr);
}
