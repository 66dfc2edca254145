/*
 * Draws the 3D parts of each frame: the underwater state and fog, the voxel pass, the build
 * preview and the underwater overlay. underwaterFactor is shared state: updateUnderwaterFactor
 * moves it once per frame, and fog, rain opacity and the overlay all read it afterwards.
 * drawVoxels packs camera, environment and radius settings into one frame input. The voxel
 * renderer then calls back through hooks to draw remote players and rain inside its own pass.
 */
#include "client/worldClient/WorldClient.h"

#include "client/play/Brush.h"
#include "client/render/RemotePlayerPoses.h"
#include "client/render/UnderwaterOverlayPass.h"
#include "client/render/WaterSurface.h"

#include <glm/vec3.hpp>

#include <vector>

namespace Mossgrid::Client {

namespace {

// Converts the renderer's point type to glm for the helpers.
glm::vec3 vec(const Gl::Point& p) {
    return {p.x, p.y, p.z};
}

} // namespace

bool WorldClient::isCameraUnderwater(const World& world) const {
    // The helper gets water heights through a callback bound to this world.
    return Client::isCameraUnderwater(world, vec(cameraPosition),
                                      [&world](const BlockPos& p) { return waterCornerHeights(world, p); });
}

float WorldClient::updateUnderwaterFactor(const World& world) {
    // The factor is stepped by the frame time toward the current underwater state, so it ramps
    // instead of switching, and is stored for the later passes.
    underwaterFactor = stepUnderwaterFactor(underwaterFactor, isCameraUnderwater(world), frameDelta);
    return underwaterFactor;
}

FogValues WorldClient::effectiveFog() const {
    // Configured fog is blended with underwater fog by underwaterFactor.
    return Client::effectiveFog(config.rendering.fogEnabled, config.rendering.fogStart,
                                config.rendering.fogEnd, underwaterFactor);
}

void WorldClient::drawVoxels(const World& world, const SkyEnvironment& environment) {
    VoxelFrameInput frame;
    frame.camera.position = cameraPosition;
    frame.camera.front = cameraFront();
    frame.camera.up = cameraUp;
    frame.camera.fovDegrees = fov;
    frame.camera.aspectRatio = projectionAspectRatio();
    // The region drawn is centred on the player, who stands half its height
    // below the eye.
    frame.player = localPlayer != nullptr ? localPlayer->position : cameraPosition;
    frame.environment = environment;
    frame.fog = effectiveFog();
    frame.radius.visibilityRadiusRelease = config.rendering.visibilityRadiusRelease;
    frame.radius.fogEnabled = config.rendering.fogEnabled;
    frame.radius.fogEnd = config.rendering.fogEnd;

    VoxelPassHooks hooks;
    // Both hooks capture the frame by reference; they are only called inside drawVoxels, while the
    // frame still exists.
    hooks.drawRemotePlayers = [&](const VoxelFrameView& view) {
        drawRemotePlayers(view.projectionView, frame.environment, frame.fog);
    };
    hooks.drawRain = [&](const VoxelFrameView& view) {
        // Rain fades with 1 - underwaterFactor: a fully underwater camera (factor 1.0) draws it at
        // 0.
        rainRenderer->draw(weather, world, view.projectionView, vec(cameraPosition), frameDelta,
                           frame.fog.enabled, frame.fog.start, frame.fog.end, frame.environment.fogColor,
                           1.0f - underwaterFactor);
    };
    voxelRenderer->drawVoxels(world, *meshCache, *skyRenderer, weather, frame, hooks);
}

void WorldClient::drawRemotePlayers(const glm::mat4& projectionView, const SkyEnvironment& environment,
                                    const FogValues& fog) {
    // Poses are rebuilt on every call from the current GLFW time into the reused pose list.
    buildRemotePlayerPoses(remotePlayers, glfwGetTime(), remotePlayerPoses);
    playerRenderer->draw(remotePlayerPoses, projectionView, vec(cameraPosition), fog.enabled, fog.start,
                         fog.end, environment.fogColor, environment.sunDirection, environment.ambientLight,
                         environment.sunLight, environment.verticalAmbientLight);
}

void WorldClient::drawBuildPreview(const RaycastResult& target) {
    // No preview is drawn outside edit mode or when the ray hits nothing.
    if (!blockEditMode || !target.hit) {
        return;
    }
    const std::vector<BlockPos> cells = brushPositions(target, false);
    // The preview colour follows the selected block type through the catalog.
    voxelRenderer->drawBuildPreview(cells, buildPreviewColor(*catalog, blockMenu->selectedType));
}

void WorldClient::drawUnderwaterOverlay() {
    // The overlay's strength is the current underwaterFactor, so at 0 it adds nothing visible.
    drawUnderwaterOverlayPass(*underwaterOverlayProgram, *overlayVao, underwaterFactor);
}

} // namespace Mossgrid::Client
