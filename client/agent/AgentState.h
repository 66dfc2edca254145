#pragma once

#include "core/BlockType.h"
#include "core/Box.h"
#include "core/IntPos.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Mossgrid::Client {

// What an observe request reports of the local player, its camera, the build
// target and the build settings. Filled by the world object on the main
// thread; the player's fields are copied under the world mutex because the
// world engine moves the player in an offline game.
struct AgentPlayerState {
    Gl::Point position;
    Gl::Vector speed;
    bool onSurface = false;
    bool flying = false;
    bool inWater = false;

    // The camera as placed in the previous frame, with the look requests of
    // the current batch already applied to the angles and the direction.
    Gl::Point cameraPosition;
    Gl::Vector cameraFront;
    float cameraYaw = 0.0f;
    float cameraPitch = 0.0f;
    float underwaterAmount = 0.0f; // 0 to 1

    BlockType selectedBlock = BlockType::Empty; // the block menu's selection

    // The build target, worked out once per report.
    bool hit = false;
    BlockPos hitBlock;
    BlockPos placeBlock;
    PackedBlock hitBlockWord = 0;

    bool blockEditMode = false;
    int brushRadius = 0;
    std::string brushOrientation; // the brush's text names
    std::string brushShape;
};

struct AgentState {
    bool inGame = false;
    // Present when a game has been entered and the local player exists.
    std::optional<AgentPlayerState> player;
    // [network] enabled as the configuration holds it now.
    bool networkEnabled = false;
    // A server connection object exists (whatever its socket's state); then
    // playerId is the id of the spawn the server sent.
    bool connected = false;
    std::uint32_t playerId = 0;
};

} // namespace Mossgrid::Client
