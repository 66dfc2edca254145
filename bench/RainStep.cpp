// Cost of one frame of the rain pool: 64 clouds of which a few cover parts of
// the square around the camera, drops spawning, falling onto terrain and
// being recycled. Reports the median and the slowest percentile of single
// steps after the pool has filled.

#include "client/render/RainPool.h"
#include "core/BlockData.h"
#include "core/GridConfig.h"
#include "core/World.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace Mossgrid;

namespace {

constexpr int cloudCount = 64;
constexpr int warmUpFrames = 600;
constexpr int measuredFrames = 4000;
constexpr double frameTime = 1.0 / 60.0;

// 384 x 32 x 384 blocks, x and z from -192 to 191, y from 0 to 31, with hilly
// ground around the camera so that drops land on it.
std::unique_ptr<World> makeWorld() {
    auto world = std::make_unique<World>(GridConfig(32, 16, 12, 2), 0);
    for (std::int32_t x = -96; x < 96; ++x) {
        for (std::int32_t z = -96; z < 96; ++z) {
            const std::int32_t top = 4 + ((x * 7 + z * 13) & 7);
            for (std::int32_t y = 0; y <= top; ++y) {
                world->setBlock(BlockData(BlockPos{x, y, z}, BlockType::Rock));
            }
        }
    }
    return world;
}

// Clouds spread over 600 x 600 blocks around the camera; the first four lie
// over parts of the 96 x 96 square where drops spawn.
Net::WeatherUpdate makeWeather() {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> spread(-300.0f, 300.0f), radius(15.0f, 60.0f), rain(0.0f, 1.0f);
    Net::WeatherUpdate weather;
    weather.windX = 3.0f;
    weather.windZ = -1.5f;
    for (int i = 0; i < cloudCount; ++i) {
        Net::CloudState cloud;
        cloud.cloudId = static_cast<std::uint64_t>(i + 1);
        cloud.x = spread(generator);
        cloud.z = spread(generator);
        cloud.radius = radius(generator);
        cloud.strength = 0.6f;
        cloud.rainIntensity = rain(generator);
        weather.clouds.push_back(cloud);
    }
    const float nearby[4][4] = {{10.0f, 5.0f, 25.0f, 0.8f},
                                {-30.0f, -20.0f, 20.0f, 0.5f},
                                {45.0f, -40.0f, 30.0f, 0.9f},
                                {-50.0f, 50.0f, 35.0f, 0.3f}};
    for (int i = 0; i < 4; ++i) {
        weather.clouds[static_cast<std::size_t>(i)].x = nearby[i][0];
        weather.clouds[static_cast<std::size_t>(i)].z = nearby[i][1];
        weather.clouds[static_cast<std::size_t>(i)].radius = nearby[i][2];
        weather.clouds[static_cast<std::size_t>(i)].rainIntensity = nearby[i][3];
    }
    return weather;
}

} // namespace

int main() {
    const auto world = makeWorld();
    const Net::WeatherUpdate weather = makeWeather();
    const glm::vec3 camera{0.0f, 20.0f, 0.0f};
    Client::RainPool pool;

    for (int i = 0; i < warmUpFrames; ++i) {
        pool.step(weather, *world, camera, frameTime);
    }
    std::vector<double> ms;
    ms.reserve(measuredFrames);
    std::size_t drawn = 0;
    float strength = 0.0f;
    for (int i = 0; i < measuredFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        strength = pool.step(weather, *world, camera, frameTime);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        drawn += pool.instances().size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("rain step, %d clouds, rain over the camera %.2f, %.0f drops drawn per frame on average\n",
                cloudCount, static_cast<double>(strength), static_cast<double>(drawn) / measuredFrames);
    std::printf("  median %.4f ms, 99th percentile %.4f ms, slowest %.4f ms (%d frames)\n", ms[ms.size() / 2],
                ms[ms.size() * 99 / 100], ms.back(), measuredFrames);
    return 0;
}
