#include "client/render/AvatarModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec4.hpp>

namespace {

using Mossgrid::PlayerAppearance;
using Mossgrid::Client::avatarBodyFrame;
using Mossgrid::Client::avatarLimbAngles;
using Mossgrid::Client::AvatarPartInstance;
using Mossgrid::Client::AvatarPose;
using Mossgrid::Client::avatarSwing;
using Mossgrid::Client::buildAvatar;
using Mossgrid::Client::composePartTransform;
using Mossgrid::Client::LimbAngles;

constexpr float tolerance = 1e-5f;

void expectVec(const glm::vec3& actual, const glm::vec3& expected, float tol = tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

glm::vec3 apply(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

glm::vec3 centreOf(const AvatarPartInstance& box) {
    return apply(box.model, glm::vec3(0.0f));
}

AvatarPose standing(const PlayerAppearance& look = {}) {
    AvatarPose pose;
    pose.position = {10.0f, 20.0f, 30.0f};
    pose.flags = 1; // on a surface
    pose.appearance = look;
    return pose;
}

std::vector<AvatarPartInstance> build(const AvatarPose& pose) {
    std::vector<AvatarPartInstance> boxes;
    buildAvatar(pose, boxes);
    return boxes;
}

PlayerAppearance look(std::uint8_t hair, std::uint8_t face, std::uint8_t accessory, std::uint8_t emblem) {
    PlayerAppearance a;
    a.hairStyle = hair;
    a.faceStyle = face;
    a.accessory = accessory;
    a.emblem = emblem;
    return a;
}

// Box order: torso, leg -x, leg +x, shoe -x, shoe +x, arm -x, arm +x, head,
// then the pieces.
enum Box : std::size_t { Torso, LegMinus, LegPlus, ShoeMinus, ShoePlus, ArmMinus, ArmPlus, Head, FirstPiece };

const glm::vec3 eyeColor{0.05f, 0.05f, 0.05f};
const glm::vec3 visorColor{0.05f, 0.85f, 1.0f};
const glm::vec3 emblemColor{1.0f, 0.85f, 0.12f};

TEST(AvatarModel, ShapeCodesChooseThePieces) {
    struct Case {
        PlayerAppearance look;
        std::size_t boxes;
    };
    const std::vector<Case> cases = {
        {look(0, 2, 0, 0), 9},          // no hair, visor
        {look(1, 0, 0, 0), 11},         // short hair, eyes
        {look(2, 1, 1, 1), 13},         // tall hair, wide eyes, hat, square
        {look(3, 3, 2, 2), 14},         // mohawk, eyes and beard, backpack, stripe
        {look(1, 3, 3, 3), 16},         // shoulder pads, cross: the most boxes
        {look(200, 200, 200, 200), 11}, // unknown: short hair and eyes, nothing else
        {look(4, 4, 4, 4), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.look.hairStyle) << " " << int(c.look.faceStyle) << " "
                                        << int(c.look.accessory) << " " << int(c.look.emblem));
        EXPECT_EQ(build(standing(c.look)).size(), c.boxes);
    }
}

TEST(AvatarModel, PiecesComeInTheirOrderWithTheirColours) {
    PlayerAppearance a = look(2, 3, 2, 3);
    a.hairColor = 3;
    a.pantsColor = 6;
    const std::vector<AvatarPartInstance> boxes = build(standing(a));
    ASSERT_EQ(boxes.size(), 15u);
    const glm::vec3 hair{0.55f, 0.16f, 0.06f};
    const glm::vec3 pants{0.88f, 0.88f, 0.84f};
    expectVec(boxes[FirstPiece].color, hair);
    expectVec(boxes[FirstPiece + 1].color, eyeColor);
    expectVec(boxes[FirstPiece + 2].color, eyeColor);
    expectVec(boxes[FirstPiece + 3].color, hair);  // beard
    expectVec(boxes[FirstPiece + 4].color, pants); // backpack
    expectVec(boxes[FirstPiece + 5].color, emblemColor);
    expectVec(boxes[FirstPiece + 6].color, emblemColor);

    // A visor and no eyes; a hat in the torso's colour.
    const std::vector<AvatarPartInstance> visor = build(standing(look(0, 2, 1, 0)));
    ASSERT_EQ(visor.size(), 10u);
    expectVec(visor[FirstPiece].color, visorColor);
    expectVec(visor[FirstPiece + 1].color, visor[Torso].color);
}

TEST(AvatarModel, ColourCodesBeyondTheTablesTakeTheLastEntry) {
    struct Case {
        std::uint8_t code;
        glm::vec3 clothing, hair, skin;
    };
    const glm::vec3 blueHair{0.08f, 0.28f, 0.72f};
    const glm::vec3 darkSkin{0.34f, 0.20f, 0.13f};
    const std::vector<Case> cases = {
        {0, {0.72f, 0.10f, 0.10f}, {0.05f, 0.04f, 0.04f}, {0.96f, 0.78f, 0.64f}},
        {3, {0.12f, 0.58f, 0.18f}, {0.55f, 0.16f, 0.06f}, {0.56f, 0.35f, 0.22f}},
        {4, {0.08f, 0.28f, 0.82f}, blueHair, darkSkin},
        {5, {0.48f, 0.12f, 0.68f}, blueHair, darkSkin},
        {8, {0.16f, 0.18f, 0.21f}, blueHair, darkSkin},
        {9, {0.32f, 0.17f, 0.08f}, blueHair, darkSkin},
        {10, {0.32f, 0.17f, 0.08f}, blueHair, darkSkin},
        {200, {0.32f, 0.17f, 0.08f}, blueHair, darkSkin},
        {255, {0.32f, 0.17f, 0.08f}, blueHair, darkSkin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        PlayerAppearance a;
        a.appearanceSeed = 0; // shirt brightness 0.92
        a.shirtColor = a.pantsColor = a.shoeColor = a.hairColor = a.skinTone = c.code;
        const std::vector<AvatarPartInstance> boxes = build(standing(a));
        expectVec(boxes[Torso].color, c.clothing * 0.92f);
        expectVec(boxes[ArmMinus].color, c.clothing * 0.92f * 0.78f);
        expectVec(boxes[ArmPlus].color, c.clothing * 0.92f * 0.78f);
        expectVec(boxes[LegMinus].color, c.clothing);
        expectVec(boxes[LegPlus].color, c.clothing);
        expectVec(boxes[ShoeMinus].color, c.clothing);
        expectVec(boxes[ShoePlus].color, c.clothing);
        expectVec(boxes[Head].color, c.skin);
        expectVec(boxes[FirstPiece].color, c.hair);
    }
}

TEST(AvatarModel, TheSeedVariesTheShirtBrightness) {
    const glm::vec3 blue{0.08f, 0.28f, 0.82f};
    for (const auto& [seed, k] : std::vector<std::pair<std::uint32_t, float>>{
             {0, 0.92f}, {16, 1.08f}, {17, 0.92f}, {20, 0.95f}, {4294967295u, 0.92f}}) {
        SCOPED_TRACE(seed);
        PlayerAppearance a;
        a.appearanceSeed = seed;
        expectVec(build(standing(a))[Torso].color, blue * k);
    }
}

TEST(AvatarModel, AFigureAtRestSpansTenBlocksAndFacesAlongItsYaw) {
    // No hair, so that the head's top is the highest point.
    AvatarPose pose = standing(look(0, 0, 0, 1));
    pose.yaw = 90.0f; // facing +z
    const std::vector<AvatarPartInstance> boxes = build(pose);
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    for (const AvatarPartInstance& box : boxes) {
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 p = apply(
                box.model, {corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f});
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    }
    EXPECT_NEAR(low, pose.position.y - 5.0f, tolerance);
    EXPECT_NEAR(high, pose.position.y + 5.0f, tolerance);

    expectVec(centreOf(boxes[Torso]), pose.position + glm::vec3(0.0f, 1.0f, 0.0f));
    expectVec(centreOf(boxes[Head]), pose.position + glm::vec3(0.0f, 4.0f, 0.0f));
    // Eyes and emblem in front (+z); local -x is world -x... turned: the
    // figure's own -x side lies toward world +x when it faces +z.
    expectVec(centreOf(boxes[FirstPiece]), pose.position + glm::vec3(0.42f, 4.2f, 1.03f));
    expectVec(centreOf(boxes[FirstPiece + 2]), pose.position + glm::vec3(0.0f, 1.25f, 0.64f));
}

TEST(AvatarModel, PartTransformHangsTheLimbFromItsPivot) {
    const glm::mat4 base = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    const glm::mat4 m = composePartTransform(base, {0.5f, 1.0f, 0.0f}, {2.0f, 4.0f, 6.0f}, 1.5707964f);
    // The limb's centre lies 2 below the pivot; a quarter turn takes "below"
    // (-y) to -z.
    expectVec(apply(m, {0.0f, 0.0f, 0.0f}), {1.5f, 3.0f, 1.0f});
    // Its local y (scaled by 4) now points along +z.
    expectVec(apply(m, {0.0f, 0.5f, 0.0f}) - apply(m, {0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, 2.0f});
    expectVec(apply(m, {0.5f, 0.0f, 0.0f}) - apply(m, {0.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f});
    expectVec(apply(m, {0.0f, 0.0f, 0.5f}) - apply(m, {0.0f, 0.0f, 0.0f}), {0.0f, -3.0f, 0.0f});
}

TEST(AvatarModel, SwingFollowsTheHorizontalSpeed) {
    const float phase = 1.3f;
    EXPECT_FLOAT_EQ(avatarSwing(0.0f, phase), 0.04f * std::sin(0.25f * phase));
    EXPECT_FLOAT_EQ(avatarSwing(0.0999f, phase), 0.04f * std::sin(0.25f * phase));
    EXPECT_FLOAT_EQ(avatarSwing(0.1f, phase), 0.65f * std::sin(phase));
    EXPECT_FLOAT_EQ(avatarSwing(16.0f, phase), 0.65f * std::sin(phase));
    EXPECT_FLOAT_EQ(avatarSwing(16.01f, phase), 0.95f * std::sin(phase));
    for (float p = 0.0f; p < 30.0f; p += 0.37f) {
        EXPECT_LE(std::abs(avatarSwing(0.05f, p)), 0.04f);
    }
}

TEST(AvatarModel, LimbAnglesByState) {
    struct Case {
        std::uint32_t flags;
        glm::vec3 velocity;
        LimbAngles angles;
    };
    const float s = 0.65f * std::sin(2.0f); // walking at 5 blocks/s
    const std::vector<Case> cases = {
        {1, {3.0f, 2.0f, 4.0f}, {s, -s, s}}, // on a surface wins
        {3, {3.0f, 0.0f, 4.0f}, {s, -s, s}},
        {2, {0.0f, 5.0f, 0.0f}, {0.75f, -0.55f, 0.55f}}, // flying before rising
        {0, {0.0f, 5.0f, 0.0f}, {0.25f, 0.55f, -0.55f}}, // rising
        {4, {0.0f, 0.0f, 0.0f}, {-0.2f, -0.4f, 0.4f}},   // falling (in water is not a state)
        {0, {0.0f, -5.0f, 0.0f}, {-0.2f, -0.4f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " vy " << c.velocity.y);
        AvatarPose pose;
        pose.flags = c.flags;
        pose.velocity = c.velocity;
        pose.walkPhase = 2.0f;
        const LimbAngles a = avatarLimbAngles(pose);
        EXPECT_FLOAT_EQ(a.legs, c.angles.legs);
        EXPECT_FLOAT_EQ(a.armMinusX, c.angles.armMinusX);
        EXPECT_FLOAT_EQ(a.armPlusX, c.angles.armPlusX);
    }
}

TEST(AvatarModel, LegsSwingOppositeEachOther) {
    AvatarPose pose = standing();
    pose.velocity = {4.0f, 0.0f, 0.0f};
    pose.walkPhase = 1.5707964f; // full swing: 0.65 rad
    const std::vector<AvatarPartInstance> boxes = build(pose);
    // Yaw 0 faces +x: local -x is world -z and local +z (the back) world -x.
    // The leg at -x turns by +0.65, which takes its foot from below toward
    // local -z, i.e. forward; the other leg swings back.
    const glm::vec3 hip = pose.position + glm::vec3(0.0f, -1.0f, 0.0f);
    const glm::vec3 legMinus = centreOf(boxes[LegMinus]) - hip;
    const glm::vec3 legPlus = centreOf(boxes[LegPlus]) - hip;
    EXPECT_NEAR(legMinus.x, 2.0f * std::sin(0.65f), 1e-4f);
    EXPECT_NEAR(legPlus.x, -2.0f * std::sin(0.65f), 1e-4f);
    EXPECT_NEAR(legMinus.y, -2.0f * std::cos(0.65f), 1e-4f);
    EXPECT_NEAR(legMinus.z, -0.55f, 1e-4f);
    EXPECT_NEAR(legPlus.z, 0.55f, 1e-4f);
    // The arms swing against the legs on their side.
    EXPECT_NEAR((centreOf(boxes[ArmMinus]) - pose.position).x, -2.0f * std::sin(0.65f), 1e-4f);
}

TEST(AvatarModel, FlyingFastLeansForwardAndHoveringDoesNot) {
    AvatarPose pose;
    pose.flags = 2;
    pose.yaw = 0.0f; // front is +x
    pose.velocity = {0.0f, 0.0f, 0.05f};
    expectVec(glm::vec3(avatarBodyFrame(pose)[1]), {0.0f, 1.0f, 0.0f});
    pose.velocity = {0.0f, 0.0f, 0.2f};
    expectVec(glm::vec3(avatarBodyFrame(pose)[1]), {std::sin(0.65f), std::cos(0.65f), 0.0f});
    pose.flags = 0; // falling fast sideways: no lean
    expectVec(glm::vec3(avatarBodyFrame(pose)[1]), {0.0f, 1.0f, 0.0f});
}

TEST(AvatarModel, ALandingSquashesTowardTheSoles) {
    AvatarPose pose = standing();
    pose.squash = 1.0f;
    const glm::mat4 body = avatarBodyFrame(pose);
    expectVec(apply(body, {0.0f, -5.0f, 0.0f}), pose.position + glm::vec3(0.0f, -5.0f, 0.0f));
    expectVec(apply(body, {0.0f, 5.0f, 0.0f}), pose.position + glm::vec3(0.0f, 4.0f, 0.0f));
    pose.squash = 0.5f;
    expectVec(apply(avatarBodyFrame(pose), {0.0f, 5.0f, 0.0f}), pose.position + glm::vec3(0.0f, 4.5f, 0.0f));
}

TEST(AvatarModel, TheHeadTurnsUpWhenThePlayerLooksUp) {
    // A positive pitch looks up (the camera's front has y = sin pitch); the
    // head follows it by 0.65 of the angle.
    for (const float pitch : {60.0f, -45.0f, 0.0f}) {
        SCOPED_TRACE(pitch);
        AvatarPose pose = standing(look(0, 2, 0, 0));
        pose.pitch = pitch;
        const std::vector<AvatarPartInstance> boxes = build(pose);
        const float alpha = 0.65f * glm::radians(pitch);
        // The visor sits at (0, 0.15, -1.03) in the head frame; local -z is
        // world +x at yaw 0.
        const float y = 0.15f * std::cos(alpha) + 1.03f * std::sin(alpha);
        const float front = -0.15f * std::sin(alpha) + 1.03f * std::cos(alpha);
        expectVec(centreOf(boxes[FirstPiece]), pose.position + glm::vec3(front, 4.0f + y, 0.0f), 1e-4f);
        // The head's own forward axis points along the look direction, scaled.
        const glm::vec3 forward =
            glm::normalize(glm::vec3(boxes[Head].model * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)));
        EXPECT_NEAR(forward.y, std::sin(alpha), 1e-5f);
    }
}

} // namespace
