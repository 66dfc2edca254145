// Whole frames of the world pass through OpenGL over the client's default
// offline world at the default radius, into a 640 x 480 framebuffer: clear,
// sky, blocks, water, crosshair, then glFinish. Needs a display (run it under
// the virtual one, where Mesa's software renderer draws); without one it
// prints a note and succeeds. Measures the frame rate with unchanged batches
// kept uploaded between frames (as the client draws) and with every batch
// uploaded each frame, and the CPU time the pass takes to hand its work to
// the driver.
//
//   bench_VoxelFrameGl [--frames N] [--resources DIR] [--screenshot FILE.ppm] [--front X,Y,Z]
//
// --front turns the camera (default 0,-0.3,-1: north and a little down).

#include "bench/BenchResources.h"
#include "bench/BenchStats.h"
#include "bench/DefaultClientWorld.h"

#include "client/agent/Screenshot.h"
#include "client/gl/Buffer.h"
#include "client/gl/Crosshair.h"
#include "client/gl/Glew.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gl/VertexArray.h"
#include "client/render/MeshCache.h"
#include "client/render/SkyRenderer.h"
#include "client/render/UnderwaterEffects.h"
#include "client/render/VoxelBatch.h"
#include "client/render/VoxelRenderer.h"

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Mossgrid;
using namespace Mossgrid::Client;
using namespace Mossgrid::Bench;
using Clock = std::chrono::steady_clock;

namespace {

// Generates the default world, builds the client's GL objects in a hidden context and times whole
// frames of VoxelRenderer::drawVoxels, each closed by glFinish. Context opens the window and an
// offscreen framebuffer with colour and depth renderbuffers that stays bound as the target, and
// read copies its pixels back for the screenshot. main draws one cold frame first, so the pass
// stats and draw-call count come from a freshly built cache. It then runs measure twice, uploading
// every batch and then keeping unchanged ones, collecting frame and submit times into a Run per
// mode.
constexpr int width = 640;
constexpr int height = 480;
constexpr float noon = 0.5f;

using Bench::msSince;
using Bench::quantile;

// A hidden window for the context and a framebuffer of the frame's size, so
// that every pixel is drawn whether or not the window shows.
class Context {
public:
    // Each step returns false as soon as it fails, leaving what was already created for the
    // destructor; the hints ask for a hidden 3.3 core forward-compatible context.
    bool open() {
        if (!Gl::initGlfw()) {
            return false;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        m_window = glfwCreateWindow(width, height, "bench", nullptr, nullptr);
        if (!m_window) {
            return false;
        }
        glfwMakeContextCurrent(m_window);
        if (!Gl::initGlew()) {
            return false;
        }
        // Binding to GL_FRAMEBUFFER sets both the draw and the read target, and nothing rebinds
        // it, so every later draw goes to these renderbuffers rather than the hidden window's
        // default buffer.
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glGenRenderbuffers(2, m_renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        glViewport(0, 0, width, height);
        // An incomplete framebuffer counts as failure, and main then exits as if there were no
        // display.
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    ~Context() {
        // m_framebuffer is nonzero only if open got as far as creating it, so the GL deletes run
        // only when a context was made current.
        if (m_framebuffer != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteRenderbuffers(2, m_renderbuffers);
            glDeleteFramebuffers(1, &m_framebuffer);
        }
        if (m_window) {
            glfwDestroyWindow(m_window);
        }
        glfwTerminate();
    }

    FrameImage read() const {
        FrameImage image;
        image.width = width;
        image.height = height;
        // The buffer holds exactly width * height * 3 bytes, so packing must be tight:
        // GL_PACK_ALIGNMENT 1 stops rows being padded to four bytes.
        image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // glReadPixels fills rows starting from the bottom of the frame.
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
        return image;
    }

private:
    GLFWwindow* m_window = nullptr;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
};

struct Run {
    std::vector<double> frameMs;  // the whole frame, finished by the driver
    std::vector<double> submitMs; // drawVoxels returning: walk, copies, GL calls
    // Decimal megabytes, averaged over the timed frames of one mode.
    double uploadedMb = 0.0;      // per frame
};

} // namespace

int main(int argc, char** argv) {
    int frames = 20;
    std::string resourcesArgument;
    std::string screenshot;
    std::optional<Gl::Vector> front;
    // Options come in name and value pairs: a trailing name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--frames") {
            // A value atoi cannot read gives 0, which is raised to one frame.
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--resources") {
            resourcesArgument = argv[i + 1];
        } else if (option == "--screenshot") {
            screenshot = argv[i + 1];
        } else if (option == "--front") {
            Gl::Vector v;
            // Only a value with all three components parsed replaces the spawn camera's front.
            if (std::sscanf(argv[i + 1], "%f,%f,%f", &v.x, &v.y, &v.z) == 3) {
                front = v;
            }
        }
    }

    const std::optional<std::filesystem::path> resources = findResources(argv[0], resourcesArgument);
    if (!resources) {
        std::printf("resources directory not found: pass --resources DIR\n");
        return 1;
    }
    Context context;
    if (!context.open()) {
        std::printf("note: no display or no OpenGL 3.3 context here; whole-frame figures skipped "
                    "(run under xvfb-run)\n");
        // Exits with success, so a run without a display does not fail.
        return 0;
    }
    const std::filesystem::path shaders = *resources / "shaders";

    const WorldCatalog catalog;
    auto t0 = Clock::now();
    const std::unique_ptr<World> world = generateDefaultWorld(catalog);
    const double generateSeconds = msSince(t0) / 1000.0;

    // The client's GL objects, built as its constructor builds them.
    std::unique_ptr<Gl::Program> voxelProgram = loadVoxelProgram(shaders);
    std::unique_ptr<Gl::Program> osdProgram = loadOsdProgram(shaders);
    Gl::Buffer cubeVbo;
    Gl::VertexArray cubeVao;
    VoxelBatch batch;
    setUpVoxelVertexArray(cubeVao, cubeVbo, batch);
    const Crosshair crosshair;
    SkyRenderer sky(shaders);
    MeshCache cache(catalog);
    std::ostringstream statistics;
    VoxelRenderer renderer(*voxelProgram, cubeVao, batch, statistics);
    const Net::WeatherUpdate weather;
    glEnable(GL_DEPTH_TEST);

    VoxelFrameInput frame;
    frame.player = spawnPlayer();
    frame.camera = spawnCamera(frame.player, static_cast<float>(width) / height);
    if (front) {
        frame.camera.front = *front;
    }
    const glm::vec3 eye(frame.camera.position.x, frame.camera.position.y, frame.camera.position.z);
    frame.environment = computeFrameEnvironment(noon, 0.0f, weather, eye, 0.0f);
    frame.fog = effectiveFog(fogEnabled, fogStart, fogEnd, 0.0f);
    frame.radius = VoxelRadiusSettings{visibilityRadiusRelease, fogEnabled, fogEnd};

    // Submit time covers only drawVoxels; glFinish at the end makes a caller timing the whole call
    // wait for the driver to finish the frame.
    const auto drawFrame = [&](double* submitMs) {
        const glm::vec3 skyColor = frame.environment.skyColor;
        glClearColor(skyColor.r, skyColor.g, skyColor.b, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto t = Clock::now();
        renderer.drawVoxels(*world, cache, sky, weather, frame);
        if (submitMs) {
            *submitMs = msSince(t);
        }
        drawCrosshair(*osdProgram, crosshair);
        glBindVertexArray(0);
        glFinish();
    };

    // The cache is empty here, so this frame builds every mesh in view; coldMs also includes the
    // clear, the crosshair and glFinish.
    t0 = Clock::now();
    drawFrame(nullptr);
    const double coldMs = msSince(t0);
    const VoxelPassStats stats = renderer.stats();
    // Read before any resetCounters, while the cold frame is the only one drawn, so it is one
    // frame's count.
    const auto opaqueDrawCalls = batch.counters().drawCalls;

    const auto measure = [&](bool keep) {
        batch.keepUploads = keep;
        // The first frame after switching keepUploads is left untimed, and the counters are reset
        // after it, so the uploads it causes are not counted.
        drawFrame(nullptr); // settle into the mode
        batch.resetCounters();
        Run run;
        for (int i = 0; i < frames; ++i) {
            double submit = 0.0;
            const auto t = Clock::now();
            drawFrame(&submit);
            run.frameMs.push_back(msSince(t));
            run.submitMs.push_back(submit);
        }
        // Total uploaded instances times the instance size, in megabytes, divided by the number of
        // timed frames.
        run.uploadedMb = static_cast<double>(batch.counters().uploadedInstances) * sizeof(VoxelInstance) /
                         1e6 / static_cast<double>(frames);
        return run;
    };
    // The every-frame run goes first; the kept run follows, and its settle frame absorbs the
    // switch.
    const Run everyFrame = measure(false);
    const Run kept = measure(true);

    if (!screenshot.empty()) {
        // The pixels are those left by the last frame of the kept run.
        const std::string error = writeScreenshotFile(screenshot, context.read());
        if (!error.empty()) {
            std::printf("screenshot not written: %s\n", error.c_str());
        }
    }

    std::printf("Whole frames at %dx%d, default client world, radius %d grid items\n", width, height,
                voxelRadius(visibilityRadiusRelease, fogEnabled, fogEnd, itemSizeXz));
    std::printf("renderer: %s; world generated in %.1f s; %d frames per mode\n\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), generateSeconds, frames);
    std::printf("%-40s %10s %10s %10s %12s\n", "", "fps", "median ms", "p99 ms", "submit ms");
    const auto row = [](const char* name, const Run& r) {
        // fps comes from the median frame: a median of 40 ms prints 25 fps; the last column is the
        // median submit time.
        const double median = quantile(r.frameMs, 0.5);
        std::printf("%-40s %10.2f %10.1f %10.1f %12.2f\n", name, 1000.0 / median, median,
                    quantile(r.frameMs, 0.99), quantile(r.submitMs, 0.5));
    };
    row("every batch uploaded each frame", everyFrame);
    row("unchanged batches kept (the client)", kept);
    std::printf("\n%-40s %10.1f\n", "uploaded MB per frame, every batch", everyFrame.uploadedMb);
    std::printf("%-40s %10.1f\n", "uploaded MB per frame, kept", kept.uploadedMb);
    std::printf("%-40s %10.1f\n", "cold frame ms (every mesh built)", coldMs);
    std::printf("%-40s %10zu\n", "opaque instances", stats.opaqueInstances);
    std::printf("%-40s %10zu\n", "water instances", stats.translucentInstances);
    // The count taken after the cold frame, not after the timed runs.
    std::printf("%-40s %10llu\n", "draw calls per frame", static_cast<unsigned long long>(opaqueDrawCalls));
    return 0;
}
