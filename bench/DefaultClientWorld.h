#pragma once

// The client's default offline world (grid items 24 x 1, 1024 x 512 x 1024
// blocks, simplex-noise terrain) and a camera at the default spawn, for the
// voxel renderer's benchmarks.

#include "client/render/VoxelView.h"

#include "core/TerrainGenerator.h"
#include "core/World.h"
#include "core/WorldCatalog.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Mossgrid::Bench {

// Client defaults: [world] and [rendering] of client.toml.
inline constexpr std::int32_t itemSizeXz = 24;
inline constexpr std::int32_t itemSizeY = 1;
inline constexpr std::int32_t sizeXzBlocks = 1024;
inline constexpr std::int32_t sizeYBlocks = 512;
inline constexpr std::int32_t visibilityRadiusRelease = 384;
inline constexpr bool fogEnabled = true;
inline constexpr double fogStart = 80.0;
inline constexpr double fogEnd = 220.0;
inline constexpr float playerHalfHeight = 5.0f;

inline GridConfig defaultGridConfig() {
    return GridConfig(itemSizeXz, itemSizeY, sizeXzBlocks / itemSizeXz, sizeYBlocks / itemSizeY);
}

inline std::unique_ptr<World> generateDefaultWorld(const WorldCatalog& catalog) {
    const GridConfig config = defaultGridConfig();
    auto world = std::make_unique<World>(config, 0);
    SimplexNoiseTerrainGenerator generator;
    generator.run(world.get(), &catalog, config.gridWidth, config.gridHeight, config.gridWidth);
    return world;
}

// The player standing over the default spawn column.
inline Gl::Point spawnPlayer() {
    const ColumnProfile spawn = SimplexNoiseTerrainGenerator::columnProfile(0, 0, 0, sizeYBlocks);
    return Gl::Point{0.0f, static_cast<float>(std::max(spawn.surfaceY, spawn.waterY)) + 6.0f, 0.0f};
}

// At eye height over the player, looking north and a little down.
inline Client::VoxelCameraInput spawnCamera(const Gl::Point& player, float aspectRatio) {
    Client::VoxelCameraInput camera;
    camera.position = Gl::Point{player.x, player.y + playerHalfHeight, player.z};
    camera.front = Gl::Vector{0.0f, -0.3f, -1.0f};
    camera.up = Gl::Vector{0.0f, 1.0f, 0.0f};
    camera.fovDegrees = 70.0f;
    camera.aspectRatio = aspectRatio;
    return camera;
}

} // namespace Mossgrid::Bench
