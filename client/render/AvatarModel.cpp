/*
 * Turns an avatar pose into unit-cube instances. The pose's flags and speeds pick limb angles and
 * a body frame, the appearance codes pick colours and the optional pieces, and the Boxes helper
 * appends each piece's model matrix and colour to the caller's vector. Every piece is placed in
 * one of two frames: the body frame, which carries the position, yaw, flying lean and landing
 * squash, or the head frame, which is derived from the body frame and adds the look nod.
 */
#include "client/render/AvatarModel.h"

#include "net/WorldMessages.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

namespace Mossgrid::Client {

namespace {

constexpr std::array<glm::vec3, 10> clothingColors = {{
    {0.72f, 0.10f, 0.10f}, // red
    {0.90f, 0.35f, 0.06f}, // orange
    {0.88f, 0.72f, 0.08f}, // yellow
    {0.12f, 0.58f, 0.18f}, // green
    {0.08f, 0.28f, 0.82f}, // blue
    {0.48f, 0.12f, 0.68f}, // purple
    {0.88f, 0.88f, 0.84f}, // white
    {0.45f, 0.47f, 0.50f}, // gray
    {0.16f, 0.18f, 0.21f}, // dark_gray
    {0.32f, 0.17f, 0.08f}, // brown
}};

constexpr std::array<glm::vec3, 5> hairColors = {{
    {0.05f, 0.04f, 0.04f}, // black
    {0.24f, 0.12f, 0.05f}, // brown
    {0.82f, 0.68f, 0.28f}, // blond
    {0.55f, 0.16f, 0.06f}, // red
    {0.08f, 0.28f, 0.72f}, // blue
}};

constexpr std::array<glm::vec3, 5> skinColors = {{
    {0.96f, 0.78f, 0.64f}, // light
    {0.86f, 0.65f, 0.50f}, // fair
    {0.72f, 0.49f, 0.33f}, // medium
    {0.56f, 0.35f, 0.22f}, // tan
    {0.34f, 0.20f, 0.13f}, // dark
}};

// The tables are never empty, so size() - 1 is a valid index; for example a hair code of 9 reads
// hairColors[4].
glm::vec3 lookUp(std::span<const glm::vec3> table, std::uint8_t code) {
    return table[std::min<std::size_t>(code, table.size() - 1)];
}

// Shape codes.
constexpr std::uint8_t hairNone = 0, hairTall = 2, hairMohawk = 3;
constexpr std::uint8_t faceWideEyes = 1, faceVisor = 2, faceBeard = 3;
constexpr std::uint8_t accessoryHat = 1, accessoryBackpack = 2, accessoryShoulderPads = 3;
constexpr std::uint8_t emblemSquare = 1, emblemStripe = 2, emblemCross = 3;

constexpr float hoverSpeed = 0.1f;
constexpr float runSpeed = 16.0f;
constexpr float flyingLean = 0.65f;

const glm::vec3 xAxis{1.0f, 0.0f, 0.0f};
const glm::vec3 yAxis{0.0f, 1.0f, 0.0f};
const glm::vec3 visorColor{0.05f, 0.85f, 1.0f};
const glm::vec3 eyeColor{0.05f, 0.05f, 0.05f};
const glm::vec3 emblemColor{1.0f, 0.85f, 0.12f};

float horizontalSpeed(const AvatarPose& pose) {
    return std::hypot(pose.velocity.x, pose.velocity.z);
}

bool isOnSurface(const AvatarPose& pose) {
    return (pose.flags & Net::ObjectUpdateFlags::OnSurface) != 0;
}

bool isFlying(const AvatarPose& pose) {
    return (pose.flags & Net::ObjectUpdateFlags::Flying) != 0;
}

// Translate to the pivot, swing about x there, then shift and scale the box. The rotation happens
// at the pivot, so the limb turns about its joint and not about its own centre.
glm::mat4 limbTransform(const glm::mat4& base, const glm::vec3& pivot, float angle, const glm::vec3& offset,
                        const glm::vec3& size) {
    glm::mat4 m = glm::translate(base, pivot);
    m = glm::rotate(m, angle, xAxis);
    m = glm::translate(m, offset);
    return glm::scale(m, size);
}

// Appends to a vector it does not own; the vector must outlive the Boxes object.
class Boxes {
public:
    explicit Boxes(std::vector<AvatarPartInstance>& out) : m_out(out) {}

    void add(const glm::mat4& model, const glm::vec3& color) { m_out.push_back({model, color}); }
    // The centre is translated before the scale, so it is in frame units and not in units of the
    // box's size.
    void box(const glm::mat4& frame, const glm::vec3& centre, const glm::vec3& size, const glm::vec3& color) {
        add(glm::scale(glm::translate(frame, centre), size), color);
    }

private:
    std::vector<AvatarPartInstance>& m_out;
};

} // namespace

glm::vec3 clothingColor(std::uint8_t code) {
    return lookUp(clothingColors, code);
}

glm::vec3 hairColor(std::uint8_t code) {
    return lookUp(hairColors, code);
}

glm::vec3 skinColor(std::uint8_t code) {
    return lookUp(skinColors, code);
}

glm::mat4 composePartTransform(const glm::mat4& base, const glm::vec3& pivot, const glm::vec3& size,
                               float angle) {
    // A limb 4 tall shifted down by 2 has its top at the pivot. For example, a leg pivot at y = -1
    // gives a leg spanning y -5 to -1 in the body frame.
    return limbTransform(base, pivot, angle, {0.0f, -2.0f, 0.0f}, size);
}

// The idle sway runs at a quarter of the walk phase's rate. For example, at 5 blocks/s and a phase
// of pi/2 the swing is 0.65 rad, and at 20 blocks/s it is 0.95 rad.
float avatarSwing(float speed, float walkPhase) {
    if (speed < hoverSpeed) {
        return 0.04f * std::sin(0.25f * walkPhase);
    }
    if (speed <= runSpeed) {
        return 0.65f * std::sin(walkPhase);
    }
    return 0.95f * std::sin(walkPhase);
}

LimbAngles avatarLimbAngles(const AvatarPose& pose) {
    if (isOnSurface(pose)) {
        const float s = avatarSwing(horizontalSpeed(pose), pose.walkPhase);
        // The legs take s, the arm at -x takes -s and the arm at +x takes s. Each arm therefore
        // swings against the leg on its own side.
        return {s, -s, s};
    }
    if (isFlying(pose)) {
        return {0.75f, -0.55f, 0.55f};
    }
    // Off the surface and not flying, the pose is fixed and depends only on the sign of the
    // vertical velocity: one pose while rising, another while falling.
    if (pose.velocity.y > 0.0f) {
        return {0.25f, 0.55f, -0.55f};
    }
    return {-0.2f, -0.4f, 0.4f};
}

glm::mat4 avatarBodyFrame(const AvatarPose& pose) {
    // Local -z is the front: it points along (cos yaw, 0, sin yaw).
    glm::mat4 base = glm::translate(glm::mat4(1.0f), pose.position);
    base = glm::rotate(base, glm::radians(-90.0f - pose.yaw), yAxis);
    if (isFlying(pose) && horizontalSpeed(pose) > hoverSpeed) {
        // The lean is applied after the yaw, so it tips the avatar about its own x axis. A
        // negative turn moves local -z toward -y: the front dips forward.
        base = glm::rotate(base, -flyingLean, xAxis);
    }
    if (pose.squash > 0.0f) {
        // Compressed toward the soles, 5 below the centre.
        base = glm::translate(base, {0.0f, -5.0f, 0.0f});
        base = glm::scale(base, {1.0f, 1.0f - 0.1f * pose.squash, 1.0f});
        base = glm::translate(base, {0.0f, 5.0f, 0.0f});
    }
    return base;
}

void buildAvatar(const AvatarPose& pose, std::vector<AvatarPartInstance>& instances) {
    const PlayerAppearance& look = pose.appearance;
    const glm::mat4 body = avatarBodyFrame(pose);
    const LimbAngles angles = avatarLimbAngles(pose);
    // A positive pitch looks up, and a positive turn about x lifts the front
    // (local -z) toward +y: the head nods with the look, by 0.65 of it.
    const glm::mat4 head =
        glm::rotate(glm::translate(body, {0.0f, 4.0f, 0.0f}), 0.65f * glm::radians(pose.pitch), xAxis);

    // A touch of variety between players of the same shirt colour.
    const float brightness = 0.92f + static_cast<float>(look.appearanceSeed % 17) / 100.0f;
    const glm::vec3 torso = clothingColor(look.shirtColor) * brightness;
    const glm::vec3 sleeve = torso * 0.78f;
    const glm::vec3 pants = clothingColor(look.pantsColor);
    const glm::vec3 shoes = clothingColor(look.shoeColor);
    const glm::vec3 hair = hairColor(look.hairColor);

    Boxes boxes(instances);
    boxes.box(body, {0.0f, 1.0f, 0.0f}, {2.2f, 4.0f, 1.2f}, torso);

    const glm::vec3 legMinusX{-0.55f, -1.0f, 0.0f};
    const glm::vec3 legPlusX{0.55f, -1.0f, 0.0f};
    const glm::vec3 legSize{0.85f, 4.0f, 0.95f};
    boxes.add(composePartTransform(body, legMinusX, legSize, angles.legs), pants);
    boxes.add(composePartTransform(body, legPlusX, legSize, -angles.legs), pants);

    // The shoes swing with their leg from the same pivot but keep their own size. Their centre is
    // at -1 - 3.725 = -4.725 and their half height is 0.275, so their bottom sits at -5, level
    // with the leg's end.
    const glm::vec3 shoeOffset{0.0f, -3.725f, -0.12f};
    const glm::vec3 shoeSize{0.9f, 0.55f, 1.25f};
    boxes.add(limbTransform(body, legMinusX, angles.legs, shoeOffset, shoeSize), shoes);
    boxes.add(limbTransform(body, legPlusX, -angles.legs, shoeOffset, shoeSize), shoes);

    const glm::vec3 armSize{0.72f, 4.0f, 0.85f};
    boxes.add(composePartTransform(body, {-1.48f, 3.0f, 0.0f}, armSize, angles.armMinusX), sleeve);
    boxes.add(composePartTransform(body, {1.48f, 3.0f, 0.0f}, armSize, angles.armPlusX), sleeve);

    // The head frame's origin is y = 4 of the body frame, so the 2-unit head spans 3 to 5 on top
    // of the torso (-1 to 3).
    boxes.box(head, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, skinColor(look.skinTone));

    switch (look.hairStyle) {
    case hairNone:
        break;
    case hairTall:
        boxes.box(head, {0.0f, 1.32f, 0.0f}, {2.08f, 0.85f, 2.08f}, hair);
        break;
    case hairMohawk:
        boxes.box(head, {0.0f, 1.35f, 0.0f}, {0.55f, 0.9f, 2.1f}, hair);
        break;
    default:
        boxes.box(head, {0.0f, 1.08f, 0.0f}, {2.08f, 0.35f, 2.08f}, hair);
        break;
    }

    if (look.faceStyle == faceVisor) {
        // The face pieces sit at z about -1.03, beyond the head's front face at -1, so they show
        // on the front (local -z).
        boxes.box(head, {0.0f, 0.15f, -1.03f}, {1.45f, 0.35f, 0.08f}, visorColor);
    } else {
        const float eyeWidth = look.faceStyle == faceWideEyes ? 0.48f : 0.3f;
        boxes.box(head, {-0.42f, 0.2f, -1.03f}, {eyeWidth, 0.3f, 0.08f}, eyeColor);
        boxes.box(head, {0.42f, 0.2f, -1.03f}, {eyeWidth, 0.3f, 0.08f}, eyeColor);
    }
    // The beard is added on top of the default eyes, so this face code gives three boxes.
    if (look.faceStyle == faceBeard) {
        boxes.box(head, {0.0f, -0.62f, -1.04f}, {1.35f, 0.55f, 0.1f}, hair);
    }

    switch (look.accessory) {
    case accessoryHat:
        // The hat takes the shirt colour, and the backpack and shoulder pads take the pants
        // colour.
        boxes.box(head, {0.0f, 1.28f, -0.18f}, {2.45f, 0.32f, 2.45f}, torso);
        break;
    case accessoryBackpack:
        boxes.box(body, {0.0f, 1.0f, 0.95f}, {1.65f, 2.8f, 0.75f}, pants);
        break;
    case accessoryShoulderPads:
        boxes.box(body, {-1.35f, 2.65f, 0.0f}, {0.95f, 0.55f, 1.45f}, pants);
        boxes.box(body, {1.35f, 2.65f, 0.0f}, {0.95f, 0.55f, 1.45f}, pants);
        break;
    default:
        break;
    }

    switch (look.emblem) {
    case emblemSquare:
        boxes.box(body, {0.0f, 1.25f, -0.64f}, {0.7f, 0.7f, 0.08f}, emblemColor);
        break;
    case emblemStripe:
        boxes.box(body, {0.0f, 1.25f, -0.64f}, {1.7f, 0.28f, 0.08f}, emblemColor);
        break;
    case emblemCross:
        boxes.box(body, {0.0f, 1.25f, -0.64f}, {0.3f, 1.1f, 0.08f}, emblemColor);
        // The second bar sits 0.01 further out than the first, so where the two bars overlap their
        // front faces do not share a plane.
        boxes.box(body, {0.0f, 1.25f, -0.65f}, {1.1f, 0.3f, 0.08f}, emblemColor);
        break;
    default:
        break;
    }
}

} // namespace Mossgrid::Client
