#pragma once

// What a server-backed game does with the server's data once per frame: grid
// items and block updates into the local world (a bounded portion per frame),
// object updates to the own player and the other players, chat and results
// to the console, the newest survival status, weather and time of day to
// whoever shows them. Runs on the main thread; the clock is injected.

#include "client/gui/ConsolePrinter.h"
#include "client/play/DayCycle.h"
#include "client/play/RemotePlayer.h"
#include "client/worldClient/ServerDataSource.h"
#include "core/BlockData.h"
#include "core/GridItemPos.h"
#include "core/GuardedWorld.h"
#include "core/IntPos.h"
#include "core/Player.h"
#include "util/Logger.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

namespace Mossgrid::Client {

// Where the data goes. None of it is owned; all of it must outlive the
// applier. The pointers are set by the owner and never null.
struct ServerDataTargets {
    GuardedWorld* world = nullptr;
    // The world's own player; may be null (nothing is applied to it then).
    Player* const* localPlayer = nullptr;
    std::map<std::uint32_t, RemotePlayer>* remotePlayers = nullptr;
    std::deque<Net::GridItemSnapshot>* pendingGridItems = nullptr;
    std::deque<Net::BlockUpdate>* pendingBlockUpdates = nullptr;
    Net::WeatherUpdate* weather = nullptr;
    DayCycleState* dayCycle = nullptr;
    ConsolePrinter* console = nullptr;
    // The newest survival status of a frame.
    std::function<void(const Net::SurvivalStatus&)> showSurvival;
    // Writes one block with its sound and mesh drop; the world mutex is held.
    std::function<void(World&, const BlockPos&, const BlockData&)> writeBlock;
    // A grid item was replaced; the world mutex is held.
    std::function<void(const World&, const GridItemPos&)> gridItemWritten;
};

class ServerDataApplier {
public:
    // Local time in seconds (the window system's timer in the game).
    using Clock = std::function<double()>;

    static constexpr std::size_t gridItemsPerFrame = 16;
    static constexpr std::size_t blockUpdatesPerFrame = 4096;

    // `logger` may be null; dropped server data is logged there.
    ServerDataApplier(ServerDataTargets targets, Clock clock, Vennick::Logger* logger);

    // The ten operations below, in this order.
    void applyAll(ServerDataSource& source);

    void applyGridItems(ServerDataSource& source);
    void applyBlockUpdates(ServerDataSource& source);
    void applyPlayerRoster(ServerDataSource& source);
    void applyPlayerStates(ServerDataSource& source);
    void applyChatMessages(ServerDataSource& source);
    void applyCommandResults(ServerDataSource& source);
    void applyRefillResults(ServerDataSource& source);
    void applySurvivalState(ServerDataSource& source);
    void applyWeather(ServerDataSource& source);
    void applyDayTime(ServerDataSource& source);

private:
    void applyOwnPlayerState(Player& player, const Net::ObjectUpdate& update);

    ServerDataTargets targets;
    Clock clock;
    Vennick::LoggerContext log;
};

} // namespace Mossgrid::Client
