// Whole client frames: the world object itself, at 640 x 480 over the
// client's default offline world at the default radius, draws everything of a
// frame (underwater factor and sound, clear, sky, blocks, avatars, water, rain,
// overlay, crosshair, interface) and swaps; glFinish ends each frame. Needs a
// display (run it under the virtual one, where Mesa's software renderer
// draws); without one it prints a note and succeeds. Sound goes to OpenAL's
// null device unless ALSOFT_DRIVERS says otherwise.
//
//   bench_ClientFrame [--frames N] [--resources DIR] [--screenshot FILE.ppm]
//
// The world is handed to the client directly (as the world thread would
// after generating it), so the run writes no world data.

#include "bench/BenchResources.h"
#include "bench/BenchStats.h"
#include "bench/DefaultClientWorld.h"

#include "client/agent/BackBufferCapture.h"
#include "client/agent/Screenshot.h"
#include "client/app/ClientConfig.h"
#include "client/play/RemotePlayer.h"
#include "client/worldClient/WorldClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Client;
using namespace Mossgrid::Bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr double frameDelta = 1.0 / 60.0;

using Bench::msSince;
using Bench::quantile;

// A directory of its own for the configuration, log and imgui.ini.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mossgrid-client-frame-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchDirectory() {
        std::error_code ec;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ec);
        }
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The default configuration but for the paths, the window and vsync.
std::filesystem::path writeConfig(const std::filesystem::path& dir, const std::filesystem::path& resources) {
    const std::filesystem::path path = dir / "client.toml";
    std::ofstream out(path);
    out << "[paths]\n"
        << "resources = " << quoteTomlString(pathToUtf8(resources)) << "\n"
        << "world_data = " << quoteTomlString(pathToUtf8(dir / "world-data")) << "\n"
        << "log_file = " << quoteTomlString(pathToUtf8(dir / "client.log")) << "\n"
        << "\n[window]\n"
        << "width = " << width << "\nheight = " << height << "\n"
        << "fullscreen = false\nvsync = false\ncapture_cursor = false\n"
        << "\n[audio]\nenabled = true\n";
    return path;
}

struct Run {
    std::vector<double> frameMs;  // renderFrame, swap, glFinish
    std::vector<double> submitMs; // renderFrame returning
};

Run measure(WorldClient& client, int frames) {
    Run run;
    for (int i = 0; i < frames; ++i) {
        client.frameDelta = frameDelta;
        const auto t = Clock::now();
        client.renderFrame();
        run.submitMs.push_back(msSince(t));
        glfwSwapBuffers(client.window);
        glFinish();
        run.frameMs.push_back(msSince(t));
    }
    return run;
}

void row(const char* name, const Run& r) {
    const double median = quantile(r.frameMs, 0.5);
    std::printf("%-44s %8.2f %10.1f %10.1f %12.2f\n", name, 1000.0 / median, median,
                quantile(r.frameMs, 0.99), quantile(r.submitMs, 0.5));
}

} // namespace

int main(int argc, char** argv) {
    int frames = 20;
    std::string resourcesArgument;
    std::string screenshot;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--frames") {
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--resources") {
            resourcesArgument = argv[i + 1];
        } else if (option == "--screenshot") {
            screenshot = argv[i + 1];
        }
    }
    const std::optional<std::filesystem::path> resources = findResources(argv[0], resourcesArgument);
    if (!resources) {
        std::printf("resources directory not found: pass --resources DIR\n");
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::printf("note: no display here; whole-frame figures skipped (run under xvfb-run)\n");
        return 0;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);

    ScratchDirectory scratch;
    if (scratch.path().empty()) {
        std::printf("no temporary directory\n");
        return 1;
    }
    const std::filesystem::path previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    {
        WorldClient client(writeConfig(scratch.path(), std::filesystem::absolute(*resources)).string(),
                           false);

        auto t0 = Clock::now();
        std::unique_ptr<World> world = generateDefaultWorld(*client.catalog);
        const double generateSeconds = msSince(t0) / 1000.0;
        const Gl::Point spawn = spawnPlayer();
        auto player = std::make_unique<Player>(1);
        player->position = spawn;
        world->addObject(player.release());
        {
            std::lock_guard lock(client.guardedWorld.mutex);
            client.guardedWorld.world = std::move(world);
            client.localPlayer = client.guardedWorld.world->getPlayer();
        }
        client.enterGame();
        client.inGame = true;

        // At eye height over the spawn, looking north and a little down.
        const VoxelCameraInput camera = spawnCamera(spawn, static_cast<float>(width) / height);
        client.cameraPosition = camera.position;
        client.cameraLook.setAngles(-90.0f, static_cast<float>(std::atan2(camera.front.y, -camera.front.z) *
                                                               180.0 / 3.14159265358979323846));

        t0 = Clock::now();
        measure(client, 1);
        const double coldMs = msSince(t0);
        measure(client, 2); // settle
        const Run plain = measure(client, frames);

        // Eight players standing ahead, then also a raining cloud overhead.
        for (std::uint32_t id = 2; id < 10; ++id) {
            Net::ObjectUpdate update;
            update.objectId = id;
            update.x = static_cast<float>(static_cast<int>(id) - 6) * 4.0f;
            update.y = spawn.y;
            update.z = spawn.z - 10.0f - 3.0f * static_cast<float>(id);
            update.yaw = 90.0f;
            RemotePlayer other;
            addRemotePlayerSample(other, glfwGetTime(), update);
            client.remotePlayers.emplace(id, other);
        }
        const Run players = measure(client, frames);
        Net::CloudState cloud;
        cloud.cloudId = 1;
        cloud.x = spawn.x;
        cloud.z = spawn.z;
        cloud.radius = 150.0f;
        cloud.strength = 0.8f;
        cloud.rainIntensity = 1.0f;
        client.weather.clouds = {cloud};
        measure(client, 60); // the rain falls into view
        const Run busy = measure(client, frames);
        if (!screenshot.empty()) {
            client.renderFrame();
            const std::string error = writeScreenshotFile(screenshot, readBackBuffer(client.window));
            if (!error.empty()) {
                std::printf("screenshot not written: %s\n", error.c_str());
            }
        }

        std::printf(
            "Whole client frames at %dx%d, default client world, radius %d grid items\n", width, height,
            voxelRadius(client.config.rendering.visibilityRadiusRelease, client.config.rendering.fogEnabled,
                        client.config.rendering.fogEnd, itemSizeXz));
        std::printf("renderer: %s; world generated in %.1f s; sound %s; %d frames per row\n\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)), generateSeconds,
                    client.audio->isEnabled() ? "on (OpenAL)" : "off", frames);
        std::printf("%-44s %8s %10s %10s %12s\n", "", "fps", "median ms", "p99 ms", "submit ms");
        row("noon, no weather, no other players", plain);
        row("8 other players in view", players);
        row("8 other players in view, raining cloud", busy);
        std::printf("\n%-44s %8s %10.1f\n", "cold frame (every mesh built)", "", coldMs);
    }
    std::filesystem::current_path(previousDirectory);
    return 0;
}
