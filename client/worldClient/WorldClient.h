#pragma once

#include "client/agent/AgentController.h"
#include "client/agent/AgentTarget.h"
#include "client/app/ClientConfig.h"
#include "client/app/LocalServerProcess.h"
#include "client/gl/Buffer.h"
#include "client/gl/Crosshair.h"
#include "client/gl/Program.h"
#include "client/gl/VertexArray.h"
#include "client/audio/AudioEngine.h"
#include "client/gui/BlockMenuComponent.h"
#include "client/gui/DebugInfoComponent.h"
#include "client/gui/HelpComponent.h"
#include "client/gui/SplashScreenComponent.h"
#include "client/gui/SurvivalHudComponent.h"
#include "client/gui/TargetInfoComponent.h"
#include "client/gui/ConsoleComponent.h"
#include "client/gui/GuiManager.h"
#include "client/gui/StartupComponent.h"
#include "client/play/Brush.h"
#include "client/play/CameraLook.h"
#include "client/play/DayCycle.h"
#include "client/play/MaterialStepTimer.h"
#include "client/play/InputBindings.h"
#include "client/play/PlayerController.h"
#include "client/play/Raycast.h"
#include "client/play/RemotePlayer.h"
#include "client/render/AvatarPose.h"
#include "client/render/MeshCache.h"
#include "client/render/PlayerRenderer.h"
#include "client/render/RainRenderer.h"
#include "client/render/SkyEnvironment.h"
#include "client/render/SkyRenderer.h"
#include "client/render/UnderwaterEffects.h"
#include "client/render/VoxelBatch.h"
#include "client/render/VoxelRenderer.h"
#include "client/shell/CommandShell.h"
#include "client/worldClient/ServerDataApplier.h"
#include "core/BlockType.h"
#include "core/BlockData.h"
#include "core/GridItemPos.h"
#include "core/IntPos.h"
#include "core/Box.h"
#include "core/GuardedWorld.h"
#include "core/MaterialSimulation.h"
#include "core/Player.h"
#include "core/Settings.h"
#include "core/TerrainGeneratorCatalog.h"
#include "core/WorldCatalog.h"
#include "core/WorldEngine.h"
#include "core/WorldSaver.h"
#include "net/ClientConnection.h"
#include "net/EnvironmentMessages.h"
#include "net/WorldMessages.h"
#include "util/Logger.h"

#include <GLFW/glfw3.h>

#include <glm/mat4x4.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Mossgrid::Client {

// The game client's one application object: it owns everything the client
// has and runs it on the main thread, frame by frame. Its operations live in
// one source file per concern:
//   WorldClient.cpp             construction, destruction, the window, the
//                               console callbacks and cursor capture
//   WorldClientFrame.cpp        run, the frame loop and the drawing of a frame
//   WorldClientNetwork.cpp      the server's data applied each frame, the
//                               time of day
//   WorldClientEnvironment.cpp  the frame's sky environment
//   WorldClientDraw.cpp         the underwater factor and the fog, the world
//                               pass with the avatars and the rain, the build
//                               preview and the underwater overlay
//   WorldClientStart.cpp        the start screen's requests, the game start
//                               on the world thread and entering the game
//   WorldClientEnd.cpp          a game's end (a lost connection, the local
//                               server's exit) and the local server's stop
//                               with its final save
//   WorldClientInput.cpp        keyboard, mouse and camera input
//   WorldClientBuild.cpp        the build target, the brush and block requests,
//                               the offline water and moisture step
//   WorldClientAgent.cpp        the agent interface's view of the client
//                               (WorldClientAgent, an AgentTarget)
//
// Members are public: the input, building, server-data, rendering and agent
// parts of the client work on them directly, always on the main thread. The
// world thread writes `connection`, `localPlayer` and the world, and waits on
// `localServer`, only before it raises `worldReady`; the main thread reads
// them only after it has entered the game (or joined the thread).
class WorldClient {
public:
    // Builds the whole client: configuration, logger, catalogs, engine and
    // saver, window and OpenGL objects, interface. Throws what a step throws
    // (EngineEx for the window), after freeing what was built.
    WorldClient(const std::string& configPath, bool agentMode);
    ~WorldClient();
    WorldClient(const WorldClient&) = delete;
    WorldClient& operator=(const WorldClient&) = delete;

    // --- construction, window and callbacks (WorldClient.cpp)
    GLFWwindow* createWindow();
    void setFullscreen(bool fullscreen);
    // Replaces the audio engine by one made from [audio].
    void applyAudioSettings();
    // A new framebuffer size: viewport and aspect ratio. A zero size (a
    // minimised window) changes nothing.
    void onFramebufferSize(int width, int height);
    // The aspect ratio for a projection: 1 until the window reported a size.
    float projectionAspectRatio() const { return aspectRatio > 0.0f ? aspectRatio : 1.0f; }
    // Captures the cursor for mouse look or releases it (clearing the
    // movement input); the next cursor event only records its position.
    void setCursorCaptured(bool captured);
    // The block menu has stored a choice and hidden itself: the cursor is
    // captured again as [window] capture_cursor says.
    void onBlockTypeSelected(BlockType type);
    // Runs the body of a window-system callback. An error must not unwind
    // through the window system's C code: it is kept and raised by the frame
    // loop right after the events have been polled.
    void runCallback(const std::function<void()>& body);

    // Writes one block into the local world (an offline edit, or an update
    // from the server); nothing outside the world. The change plays its sound,
    // drops the meshes that read the block and, offline, wakes the water and
    // moisture simulation around it. The caller holds the world mutex.
    void applyBlockUpdate(World& world, const BlockPos& position, const BlockData& block);
    // Drops the cached meshes that read a block of the grid item at
    // `position` (one replaced as a whole), so that the renderer builds them
    // again.
    void invalidateMeshesAround(const World& world, const GridItemPos& position);

    // --- frame loop and drawing (WorldClientFrame.cpp)
    // Runs frames until the window is to close, then stops the threads.
    void run();
    void mainLoop();
    // One pass of the frame loop; false when the window is to close.
    bool frame();
    // Draws and presents one frame.
    void draw();
    // Everything of `draw` before the buffer swap.
    void renderFrame();
    void drawCrosshair();
    // Tells a game start under way to give up, joins the world thread, stops
    // and joins the saver and engine threads and lets the saver write what it
    // still holds.
    void stopThreads();
    // The server connection of the game entered; null before a game and offline.
    Net::ClientConnection* gameConnection() const;
    // Runs one send on the game's connection. A failed write marks the
    // connection lost (the frame then ends the game) and nothing is sent any
    // more. False when nothing was sent.
    bool sendToServer(const std::function<void(Net::ClientConnection&)>& send);
    void reportConnectionLost(const std::system_error& error);

    // --- the server's data (WorldClientNetwork.cpp)
    // Applies what the connection received since the last frame, in order:
    // grid items, block updates, roster, object updates, chat, command and
    // refill results, survival, weather, time of day. Nothing without a
    // connection.
    void applyNetworkUpdates();
    std::unique_ptr<ServerDataApplier> makeServerDataApplier();
    // The phase of the day now, in [0, 1): 0.5 offline and before the server
    // sent a time.
    float currentDayFraction() const;

    // --- the frame's environment (WorldClientEnvironment.cpp)
    SkyEnvironment computeEnvironment() const;

    // --- drawing the world (WorldClientDraw.cpp); main thread, context current
    // Whether the eye is below the water surface of its block. The caller
    // holds the world mutex.
    bool isCameraUnderwater(const World& world) const;
    // Moves underwaterFactor one frame (frameDelta) toward whether the camera
    // is under water and returns it. The caller holds the world mutex.
    float updateUnderwaterFactor(const World& world);
    // The configured fog, pulled in under water; what every world shader gets.
    FogValues effectiveFog() const;
    // The world pass: sky, blocks, remote players, water, rain, in the
    // frame's environment. The caller holds the world mutex.
    void drawVoxels(const World& world, const SkyEnvironment& environment);
    // The remote players' avatars at this moment, inside the world pass.
    void drawRemotePlayers(const glm::mat4& projectionView, const SkyEnvironment& environment,
                           const FogValues& fog);
    // In build mode, the brush's cells for placing at `target` as translucent
    // cubes of the block type chosen in the block menu; nothing without a hit.
    void drawBuildPreview(const RaycastResult& target);
    // The faint tint over the finished picture while under water.
    void drawUnderwaterOverlay();

    // --- game start (WorldClientStart.cpp)
    void updateStartup();
    void startGame(const StartupRequest& request);
    // Starts the game of `config` on the world thread. A local server is
    // started here, on the calling thread (the main thread, which lives as
    // long as the client): the child's stop on the client's death is bound
    // to the thread that started it.
    void startWorldThread();
    // The world thread: works on its own copy of the configuration.
    void worldThreadBody(const ClientConfig& startConfig);
    // Connects to the local server as soon as it accepts: attempts go on past
    // the configured retries while the child runs (it may be generating its
    // world); see LocalServerProcess::waitUntilListening.
    std::unique_ptr<Net::ClientConnection> connectToLocalServer(const ClientConfig& startConfig,
                                                                std::uint16_t port);
    // Builds the world (from the connection's data when there is one) and
    // hands it, with the connection, to the main thread.
    void loadWorld(const ClientConfig& startConfig, std::unique_ptr<Net::ClientConnection> newConnection);
    void enterGame();
    bool isOfflineGame() const { return !config.network.enabled; }

    // --- a game's end and the local server's stop (WorldClientEnd.cpp)
    // In a network game: why the game can go on no more (a failed send, the
    // reader's end, the local server's exit); empty while it can.
    std::string lostConnectionReason();
    // Ends a game that lost its connection: see endGame.
    void checkConnection();
    // Lets go of the world, the remote players and the connection, stops a
    // local server (see stopLocalServer) and brings the start screen back
    // (agent mode: the state before a game). A non-empty `message` is shown
    // as a failed start's is (see reportStartProblem).
    void endGame(const std::string& message);
    // A failed start or an ended game: on the start screen, or in agent mode
    // on standard error and in the log.
    void reportStartProblem(const std::string& message);
    // Asks the local server, if one was started, to stop (SIGTERM); the frame
    // loop then watches it while it saves its world.
    void stopLocalServer();
    // Once a frame while the local server saves: no other game may start;
    // its end (or its kill at the deadline) brings the start screen back.
    void updateServerStop();
    // Whether the frame loop is to end now. The first close while a local
    // server runs ends the game and waits for the server's save first (the
    // window stays responsive); a second close ends at once and leaves the
    // server, already asked to stop, to finish by itself.
    bool closeNow();

    // --- keyboard, mouse and camera input (WorldClientInput.cpp)
    // Installs the cursor-position, scroll, key and mouse-button callbacks,
    // in that order, keeping the cursor-position callback they replace.
    void installInputCallbacks();
    // Mouse look: only in a game with the cursor captured.
    void onCursorPos(double x, double y);
    void onScroll(double yOffset);
    void onKey(int key, int scancode, int action, int mods);
    void onMouseButton(int button, int action, int mods);
    // The window state a key or button event meets.
    InputContext inputContext() const;
    // Carries out the actions an input event asked for, in order; the key
    // event goes with them for the player controller.
    void runInputActions(const std::vector<InputAction>& actions, int key, int scancode, int action,
                         int mods);
    // A movement key for the player controller, with the world mutex held in
    // an offline game (the engine thread moves the same player).
    void passKeyToPlayerController(int key, int scancode, int action, int mods);
    // New view angles (non-finite ones are ignored); the player controller
    // walks along the new view.
    void setLook(float yawDegrees, float pitchDegrees);
    void clearMovementInput();

    // --- building (WorldClientBuild.cpp)
    // What the camera aims at within reach; empty outside a game.
    RaycastResult getTargetBlock();
    // The cells the brush covers for one action on `target`, in request order.
    std::vector<BlockPos> brushPositions(const RaycastResult& target, bool remove) const;
    // The cells the build preview shows: where a placement would go, in
    // block-edit mode with a target; empty otherwise.
    std::vector<BlockPos> buildPreviewPositions();
    // One block request per brush cell: places `type`, or removes.
    void applyBuildAction(const RaycastResult& target, BlockType type, bool remove);
    // Offline the local world changes at once (placing never overwrites
    // unless `replace`); online the request goes to the server, which answers
    // with a block update.
    void requestBlockUpdate(const BlockPos& position, BlockType type, bool replace);
    // The offline water and moisture step, at most one per period.
    void updateMoistureSimulation(double now);
    // The target-information window learns this frame's target.
    void updateTargetInfo(const RaycastResult& target);

    // Camera angles and view direction (mouse and agent look).
    float cameraYaw() const { return cameraLook.yaw(); }
    float cameraPitch() const { return cameraLook.pitch(); }
    const Gl::Vector& cameraFront() const { return cameraLook.front(); }
    bool cursorResetPending() const { return cameraLook.cursorResetPending(); }

    // How long the world thread waits for a server's next bytes during the
    // handshake.
    static constexpr std::chrono::milliseconds handshakeTimeout{5000};
    // Least time between two input messages, in seconds.
    static constexpr double inputSendInterval = 0.05;

    ClientConfig config;
    std::string configPath;
    // The local game's server, from its start to the end of its final save.
    LocalServerProcess localServer;
    std::string localServerCommandLine;
    std::unique_ptr<Net::ClientConnection> connection;
    // In agent mode only: the client as the agent controller sees it, and the
    // controller (which goes first).
    std::unique_ptr<AgentTarget> agentTarget;
    std::unique_ptr<AgentController> agentController;
    bool agentMode = false;
    std::unique_ptr<Vennick::Logger> logger;
    std::unique_ptr<Settings> settings;
    GuardedWorld guardedWorld;
    std::unique_ptr<WorldEngine> worldEngine;
    std::unique_ptr<WorldSaver> worldSaver;
    std::unique_ptr<WorldCatalog> catalog;
    std::unique_ptr<TerrainGeneratorCatalog> terrainGenerators;
    GLFWwindow* window = nullptr;
    float aspectRatio = 0.0f;
    std::unique_ptr<Gl::Program> worldProgram;
    std::unique_ptr<Gl::Program> osdProgram;
    std::unique_ptr<Gl::Buffer> cubeVbo;
    std::unique_ptr<Gl::VertexArray> cubeVao;
    std::unique_ptr<Crosshair> crosshair;
    std::unique_ptr<Gl::Program> voxelProgram;
    std::unique_ptr<Gl::Program> underwaterOverlayProgram;
    std::unique_ptr<Gl::VertexArray> overlayVao;
    Player* localPlayer = nullptr;
    std::unique_ptr<PlayerController> playerController;
    std::map<std::uint32_t, RemotePlayer> remotePlayers;
    std::deque<Net::GridItemSnapshot> pendingGridItems;
    std::deque<Net::BlockUpdate> pendingBlockUpdates;
    std::unique_ptr<PlayerRenderer> playerRenderer;
    std::unique_ptr<RainRenderer> rainRenderer;
    std::unique_ptr<SkyRenderer> skyRenderer;
    std::unique_ptr<AudioEngine> audio;
    Net::WeatherUpdate weather;
    DayCycleState dayCycle;
    MaterialSimulation materialSimulation;
    MaterialStepTimer moistureStepTimer;
    Gl::Point cameraPosition{0.0f, 0.0f, 0.0f};
    // Yaw, pitch, view direction and the cursor reset of mouse look.
    CameraLook cameraLook;
    Gl::Vector cameraUp{0.0f, 1.0f, 0.0f};
    bool cursorCaptured = false;
    float fov = 45.0f;
    double frameTime = 0.0;
    double frameDelta = 0.0;
    double lastInputSendTime = 0.0;
    float underwaterFactor = 0.0f;
    bool blockEditMode = false;
    Brush brush;
    std::unique_ptr<GuiManager> gui;
    std::unique_ptr<ConsoleComponent> console;
    std::unique_ptr<DebugInfoComponent> debugInfo;
    std::unique_ptr<HelpComponent> help;
    std::unique_ptr<BlockMenuComponent> blockMenu;
    std::unique_ptr<SplashScreenComponent> splash;
    std::unique_ptr<StartupComponent> startup;
    std::unique_ptr<SurvivalHudComponent> survivalHud;
    std::unique_ptr<TargetInfoComponent> targetInfo;
    std::unique_ptr<CommandShell> commandShell;
    // Applies the server's data to the members above.
    std::unique_ptr<ServerDataApplier> serverData;
    std::unique_ptr<VoxelBatch> voxelBatch;
    // Draws through voxelProgram, cubeVao and voxelBatch; counts the frames
    // drawn (frameCounter()), which stamp the mesh cache's entries.
    std::unique_ptr<VoxelRenderer> voxelRenderer;
    std::unique_ptr<MeshCache> meshCache;
    GLFWcursorposfun previousCursorPosCallback = nullptr;
    std::atomic<bool> inGame{false};
    std::atomic<bool> worldReady{false};
    std::atomic<bool> worldThreadRunning{false};
    std::thread worldThread;
    std::mutex worldThreadErrorMutex;
    std::string worldThreadError;
    bool gameEntered = false;

    // Raised to make a game start under way give up (the window closes).
    std::atomic<bool> worldThreadCancel{false};
    // An error kept by runCallback for the frame loop.
    std::exception_ptr callbackError;
    // A send on the connection failed; nothing is sent any more, and the
    // frame ends the game.
    bool connectionLost = false;
    std::string connectionLostReason;
    // The window is to close once the stopping server has ended.
    bool closeAfterServerStop = false;
    // The stop signals the frame loop has seen.
    int stopSignalsSeen = 0;
    // The [network] section as the configuration file holds it.
    ClientConfig::NetworkSection fileNetwork;
    // The engine and saver threads of an offline game were started.
    bool offlineThreadsStarted = false;
    // The remote players' poses of the last frame; the room is kept.
    std::vector<AvatarPose> remotePlayerPoses;

private:
    // The destructor's steps; also frees a half-built client.
    void teardown();
    bool glfwStarted = false;
};

// The one client object while it exists; the window-system callbacks reach
// it through this pointer.
extern WorldClient* currentWorldClient;

// The window system's framebuffer-size callback.
void framebufferSizeCallback(GLFWwindow* window, int width, int height);
// The window system's input callbacks (WorldClientInput.cpp).
void cursorPosCallback(GLFWwindow* window, double x, double y);
void scrollCallback(GLFWwindow* window, double xOffset, double yOffset);
void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
void mouseButtonCallback(GLFWwindow* window, int button, int action, int mods);

// The [agent] values the agent controller takes.
AgentOptions agentOptions(const ClientConfig& config);

} // namespace Mossgrid::Client
