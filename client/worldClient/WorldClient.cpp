/*
 * Builds and tears down the game client and serves its window. Construction runs in a fixed order
 * (configuration, logger, settings, catalogs, saver and engine, window and OpenGL objects,
 * interface components, server-data applier), and a throw at any step runs teardown before it is
 * rethrown. Teardown stops the agent and the threads first, then frees the OpenGL holders while
 * the context still exists, then ends GLFW. Window callbacks reach the client through
 * currentWorldClient and run inside runCallback.
 */
#include "client/worldClient/WorldClient.h"

#include "client/gl/DebugOutput.h"
#include "client/gl/Glew.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gui/Fonts.h"
#include "client/play/BlockEdits.h"
#include "client/worldClient/EngineEx.h"
#include "client/worldClient/WorldClientAgent.h"
#include "net/ClientLimits.h"

#include <filesystem>
#include <iomanip>
#include <iostream>

namespace Mossgrid::Client {

// Set near the end of construction and cleared by teardown of the same object, so a callback
// before then finds null and does nothing.
WorldClient* currentWorldClient = nullptr;

// The lambda captures width and height by reference; runCallback runs it before returning, so the
// references stay valid.
void framebufferSizeCallback(GLFWwindow*, int width, int height) {
    if (currentWorldClient != nullptr) {
        currentWorldClient->runCallback([&] { currentWorldClient->onFramebufferSize(width, height); });
    }
}

WorldClient::WorldClient(const std::string& path, bool agent) : configPath(path) {
    try {
        config = ClientConfig::load(configPath);
        fileNetwork = config.network;
        agentMode = agent;

        std::cerr << "client config: " << std::quoted(pathToUtf8(std::filesystem::absolute(configPath)))
                  << '\n';
        std::cerr << std::boolalpha << "network: enabled=" << config.network.enabled
                  << ", host=" << config.network.host << ", port=" << config.network.port
                  << ", start_local_server=" << config.network.startLocalServer << std::noboolalpha
                  << std::endl;
        // Read here, at the start, so that every game keeps to the same figure.
        std::cerr << "most grid items taken from a server: " << (Net::serverGridItemBudget() >> 20) << " MiB"
                  << std::endl;

        // The saver and engine below take this logger's raw pointer, so it is made first.
        logger = std::make_unique<Vennick::Logger>(config.paths.logFile, 3);
        settings = Settings::create();
        // Booleans go into the settings as the strings "on" or "off", and the console size as its
        // decimal text.
        settings->setString("creativeMode", config.settings.creativeMode ? "on" : "off");
        settings->setString("consoleSize", std::to_string(config.settings.consoleSize));
        settings->setString("collisions", config.settings.collisions ? "on" : "off");
        catalog = std::make_unique<WorldCatalog>();
        meshCache = std::make_unique<MeshCache>(*catalog);
        terrainGenerators = TerrainGeneratorCatalog::create();
        worldSaver = std::make_unique<WorldSaver>(logger.get(), config.paths.worldData, &guardedWorld);
        worldEngine = std::make_unique<WorldEngine>(logger.get(), &guardedWorld, settings.get());
        worldEngine->listener = worldSaver.get();

        // createWindow makes the OpenGL context current and loads GLEW, so every OpenGL call below
        // must follow it; it also sets glfwStarted, which teardown checks.
        window = createWindow();
        // A window manager need not report the first size (a bare virtual
        // display never does), so it is read here once.
        int framebufferWidth = 0;
        int framebufferHeight = 0;
        glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
        // A zero width or height leaves aspectRatio at 0, and projectionAspectRatio then falls
        // back to 1.
        onFramebufferSize(framebufferWidth, framebufferHeight);

        setFontsDirectory(resourcePath(config, "fonts"));
        if (config.rendering.openglDebug) {
            installOpenGlDebugCallback();
        }
        const std::filesystem::path shaders = resourcePath(config, "shaders");
        worldProgram = loadWorldProgram(shaders);
        worldProgram->use();
        voxelBatch = std::make_unique<VoxelBatch>();
        playerRenderer = std::make_unique<PlayerRenderer>(shaders);
        rainRenderer = std::make_unique<RainRenderer>(shaders);
        skyRenderer = std::make_unique<SkyRenderer>(shaders);
        applyAudioSettings();
        voxelProgram = loadVoxelProgram(shaders);
        underwaterOverlayProgram = loadUnderwaterOverlayProgram(shaders);
        overlayVao = std::make_unique<Gl::VertexArray>();
        cubeVbo = std::make_unique<Gl::Buffer>();
        cubeVao = std::make_unique<Gl::VertexArray>();
        // The VAO, VBO and batch must exist before the voxel renderer, which keeps references to
        // them and to voxelProgram.
        setUpVoxelVertexArray(*cubeVao, *cubeVbo, *voxelBatch);
        voxelRenderer = std::make_unique<VoxelRenderer>(*voxelProgram, *cubeVao, *voxelBatch);
        crosshair = std::make_unique<Crosshair>();
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        osdProgram = loadOsdProgram(shaders);

        // Until currentWorldClient is set below, this callback finds null and ignores size
        // changes.
        glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
        installInputCallbacks();
        // playerController is still null here, so releasing the cursor only sets the mode and
        // requests a cursor reset.
        setCursorCaptured(false);
        frameTime = 0.0;
        frameDelta = 0.0;

        gui = std::make_unique<GuiManager>(window);
        // The world commands rewrite the world in place: no mesh is kept.
        commandShell = CommandShell::create(*settings, guardedWorld, *catalog, *terrainGenerators,
                                            [this] { meshCache->clear(); });

        // The console's font comes first, so that it is also the default one.
        console = std::make_unique<ConsoleComponent>(*settings, commandShell.get(),
                                                     loadFont("OpenSans-Regular.ttf", 15.0f));
        console->visible = false;
        // A system_error from the send marks the connection lost through reportConnectionLost; any
        // other exception only prints a console line and the game goes on.
        console->chatCallback = [this](const std::string& text) {
            // Null offline and before a game is entered, so chat then only prints a notice.
            Net::ClientConnection* server = gameConnection();
            if (server == nullptr) {
                console->addLine("Chat is unavailable without a multiplayer server");
                return;
            }
            try {
                server->sendChat(text);
            } catch (const std::system_error& e) {
                // The frame ends the game.
                reportConnectionLost(e);
            } catch (const std::exception& e) {
                console->addLine(std::string("Could not send chat: ") + e.what());
            }
        };
        console->commandCallback = [this](const std::string& text) {
            Net::ClientConnection* server = gameConnection();
            if (server == nullptr) {
                console->addLine("Commands are unavailable without a multiplayer server");
                return;
            }
            try {
                server->sendCommand(text);
            } catch (const std::system_error& e) {
                // The frame ends the game.
                reportConnectionLost(e);
            } catch (const std::exception& e) {
                console->addLine(std::string("Could not send command: ") + e.what());
            }
        };
        // Components are added in this order; the console, debug info, help, block menu, splash
        // and survival HUD start hidden.
        commandShell->setPrinter(console.get());
        gui->addComponent(console.get());
        debugInfo = std::make_unique<DebugInfoComponent>();
        debugInfo->visible = false;
        gui->addComponent(debugInfo.get());
        targetInfo = std::make_unique<TargetInfoComponent>(*catalog);
        gui->addComponent(targetInfo.get());
        help = std::make_unique<HelpComponent>();
        help->visible = false;
        gui->addComponent(help.get());
        blockMenu = std::make_unique<BlockMenuComponent>(*catalog);
        blockMenu->visible = false;
        blockMenu->onSelect = [this](BlockType type) { onBlockTypeSelected(type); };
        gui->addComponent(blockMenu.get());
        splash = std::make_unique<SplashScreenComponent>();
        splash->visible = false;
        gui->addComponent(splash.get());
        startup = std::make_unique<StartupComponent>(config);
        startup->visible = !agentMode;
        gui->addComponent(startup.get());
        survivalHud = std::make_unique<SurvivalHudComponent>();
        survivalHud->visible = false;
        gui->addComponent(survivalHud.get());
        // Made after the console and the other components, so any of them can be handed to it as a
        // target.
        serverData = makeServerDataApplier();

        currentWorldClient = this;

        // The controller starts last, after currentWorldClient is set and every component exists.
        if (agentMode) {
            agentTarget = std::make_unique<WorldClientAgent>(*this);
            agentController = std::make_unique<AgentController>(*agentTarget, agentOptions(config),
                                                                logger.get(), std::cerr);
            agentController->start();
            logger->log(Vennick::LogEvent, "WorldClient", [this](std::ostream& out) {
                out << "agent enabled on " << config.agent.bindHost << ':' << config.agent.port;
            });
        }
    } catch (...) {
        teardown();
        throw;
    }
}

WorldClient::~WorldClient() {
    teardown();
}

// Resetting an unbuilt unique_ptr does nothing, and GLFW is ended only if it was started, so this
// also serves a client that failed partway.
void WorldClient::teardown() {
    // No agent request may reach a client being taken apart.
    if (agentController) {
        agentController->stop();
    }
    // An error here is printed and swallowed so the OpenGL objects and GLFW are still freed; from
    // the destructor an escaping exception would end the program.
    try {
        stopThreads();
    } catch (const std::exception& e) {
        std::cerr << "Exception: " << e.what() << std::endl;
    }
    gui.reset();
    // What holds OpenGL names goes while the context exists; the voxel
    // renderer first, as it refers to the batch, the program and cubeVao.
    voxelRenderer.reset();
    voxelBatch.reset();
    skyRenderer.reset();
    rainRenderer.reset();
    playerRenderer.reset();
    overlayVao.reset();
    underwaterOverlayProgram.reset();
    voxelProgram.reset();
    crosshair.reset();
    cubeVao.reset();
    cubeVbo.reset();
    osdProgram.reset();
    worldProgram.reset();
    // glfwTerminate destroys the window too, so the pointer is cleared and the flag keeps GLFW
    // from being ended twice.
    if (glfwStarted) {
        glfwTerminate();
        glfwStarted = false;
        window = nullptr;
    }
    // Cleared only when it points here, so tearing down another client object leaves a live one's
    // pointer in place.
    if (currentWorldClient == this) {
        currentWorldClient = nullptr;
    }
}

GLFWwindow* WorldClient::createWindow() {
    checkWindowSize(config.window);
    if (!Gl::initGlfw()) {
        throw EngineEx("Failed to initialize GLFW\n");
    }
    glfwStarted = true;
    // Asks for a 3.3 core, forward-compatible context with 4-sample multisampling, and a debug
    // context only when openglDebug is set.
    glfwWindowHint(GLFW_SAMPLES, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, config.rendering.openglDebug ? GLFW_TRUE : GLFW_FALSE);

    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    // A size of 0 or less takes the primary monitor's mode, or 1280x720 with no monitor or mode;
    // width 0 on a 1920x1080 monitor gives 1920.
    const int width = config.window.width > 0 ? config.window.width : (mode != nullptr ? mode->width : 1280);
    const int height =
        config.window.height > 0 ? config.window.height : (mode != nullptr ? mode->height : 720);
    GLFWwindow* created = glfwCreateWindow(width, height, config.window.title.c_str(),
                                           config.window.fullscreen ? monitor : nullptr, nullptr);
    if (created == nullptr) {
        throw EngineEx("Failed to open GLFW m_window");
    }
    // The context must be current before GLEW loads the OpenGL entry points and before the swap
    // interval is set.
    glfwMakeContextCurrent(created);
    glfwSwapInterval(config.window.vsync ? 1 : 0);
    if (!Gl::initGlew()) {
        throw EngineEx("Failed to initialize GLEW\n");
    }
    glfwSetInputMode(created, GLFW_STICKY_KEYS, GLFW_TRUE);
    return created;
}

void WorldClient::setFullscreen(bool fullscreen) {
    // Returns at once when the window is already in the requested mode, or when the primary
    // monitor or its mode cannot be read.
    if ((glfwGetWindowMonitor(window) != nullptr) == fullscreen) {
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) {
        return;
    }
    if (fullscreen) {
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        return;
    }
    const int width = config.window.width > 0 ? config.window.width : 1280;
    const int height = config.window.height > 0 ? config.window.height : 720;
    // Leaving fullscreen centres the window: 1280x720 on 1920x1080 goes to (320, 180); a window
    // the monitor's size, one pixel smaller or larger goes to 0.
    const int x = mode->width - width > 1 ? (mode->width - width) / 2 : 0;
    const int y = mode->height - height > 1 ? (mode->height - height) / 2 : 0;
    glfwSetWindowMonitor(window, nullptr, x, y, width, height, GLFW_DONT_CARE);
}

void WorldClient::applyAudioSettings() {
    // This local shadows the settings member; only config's audio values go into it.
    AudioSettings settings;
    settings.enabled = config.audio.enabled;
    settings.masterVolume = static_cast<float>(config.audio.masterVolume);
    settings.rainVolume = static_cast<float>(config.audio.rainVolume);
    settings.waterVolume = static_cast<float>(config.audio.waterVolume);
    settings.effectsVolume = static_cast<float>(config.audio.effectsVolume);
    // The old engine goes first: each one makes its own OpenAL context
    // current and leaves none when it goes.
    audio.reset();
    audio = std::make_unique<AudioEngine>(settings);
}

void WorldClient::applyBlockUpdate(World& world, const BlockPos& position, const BlockData& block) {
    // An empty result means nothing follows: no sound, mesh drop or simulation wake-up.
    const std::optional<BlockWrite> write = writeLocalBlock(world, block);
    if (!write) {
        return;
    }
    if (audio) {
        const Gl::Point centre(static_cast<float>(position.x), static_cast<float>(position.y),
                               static_cast<float>(position.z));
        audio->playBlockSound(write->oldType, write->newType, centre, cameraPosition);
    }
    // Meshes are dropped around the position writeLocalBlock reports, while the sound and the
    // wake-up use the requested position.
    meshCache->invalidateAroundBlock(world, write->position);
    if (!config.network.enabled) {
        materialSimulation.activateRegion(position, offlineEditWakeRadius);
    }
}

void WorldClient::invalidateMeshesAround(const World& world, const GridItemPos& position) {
    meshCache->invalidateAround(world, position);
}

void WorldClient::onFramebufferSize(int width, int height) {
    // Non-positive sizes return before the division, so aspectRatio is never set from a zero
    // height; 1600x900 gives about 1.78.
    if (width <= 0 || height <= 0) {
        return;
    }
    glViewport(0, 0, width, height);
    aspectRatio = static_cast<float>(width) / static_cast<float>(height);
}

void WorldClient::setCursorCaptured(bool captured) {
    // Both ways a cursor reset is requested, so the cursor's jump between modes is not taken as
    // mouse look.
    cursorCaptured = captured;
    cameraLook.requestCursorReset();
    if (captured) {
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        return;
    }
    // Clearing movement input on release stops a key held at that moment from moving the player;
    // the controller may not exist yet.
    if (playerController) {
        playerController->clearMovementInput();
    }
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void WorldClient::onBlockTypeSelected(BlockType) {
    setCursorCaptured(config.window.captureCursor);
}

// Only the first error is kept; later ones are dropped while callbackError still holds one.
void WorldClient::runCallback(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        if (!callbackError) {
            callbackError = std::current_exception();
        }
    }
}

} // namespace Mossgrid::Client
