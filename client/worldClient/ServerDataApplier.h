#pragma once

// What a server-backed game does with the server's data once per frame: grid
// items and block updates into the local world (a bounded portion per frame),
// object updates to the own player and the other players, chat and results
// to the console, the newest survival status, weather and time of day to
// whoever shows them. Runs on the main thread; the clock is injected.
//
// A server may be broken or hostile: what waits here stays bounded by the
// connection's receive queues (grid items and block updates are taken only
// when less than a frame's portion of them waits here; each grid item waits
// at most once) and by a cap on other players (Net::maxRemotePlayers: beyond
// it, joins and object updates of new players are dropped until one leaves).
// Only a grid item received whole makes one in the world: a block update
// into a grid item the world does not hold is dropped, so that the budget
// of grid items the connection keeps to bounds the world too.

#include "client/gui/ConsolePrinter.h"
#include "client/play/DayCycle.h"
#include "client/play/RemotePlayer.h"
#include "client/worldClient/DroppedDataLog.h"
#include "client/worldClient/ServerDataSource.h"
#include "core/BlockData.h"
#include "core/GridItemPos.h"
#include "core/GuardedWorld.h"
#include "core/IntPos.h"
#include "core/Player.h"
#include "net/ClientLimits.h"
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
    // Filled and drained by the applier alone (it keeps an index into it);
    // emptying it from outside is harmless.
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

    // `logger` may be null; dropped server data is logged there
    // (DroppedDataLog: a flood of it makes few lines).
    ServerDataApplier(ServerDataTargets targets, Clock clock, Vennick::Logger* logger);

    // The eleven operations below, in this order.
    void applyAll(ServerDataSource& source);

    void applyGridItems(ServerDataSource& source);
    void applyBlockUpdates(ServerDataSource& source);
    // The joined players.
    void applyPlayerRoster(ServerDataSource& source);
    void applyPlayerStates(ServerDataSource& source);
    // The players who left. After the object updates: the server sends a
    // player's last update before its leave, and a frame that takes both
    // must not make the player again from that update.
    void applyLeftPlayers(ServerDataSource& source);
    void applyChatMessages(ServerDataSource& source);
    void applyCommandResults(ServerDataSource& source);
    void applyRefillResults(ServerDataSource& source);
    void applySurvivalState(ServerDataSource& source);
    void applyWeather(ServerDataSource& source);
    void applyDayTime(ServerDataSource& source);

private:
    using RemotePlayers = std::map<std::uint32_t, RemotePlayer>;

    void applyOwnPlayerState(Player& player, const Net::ObjectUpdate& update);
    // Appends received snapshots to the pending grid items; the snapshot of a
    // grid item that already waits takes the waiting one's place. With a
    // world, snapshots that do not fit its grid are dropped (and logged)
    // here. The caller holds the world mutex.
    void queueGridItems(const World* world, std::vector<Net::GridItemSnapshot> snapshots);
    // Whether `snapshot` fits the world's grid; logs why not.
    bool fitsGrid(const World& world, const Net::GridItemSnapshot& snapshot);
    // The entry of `id`, made when the cap leaves room; end() (logged once
    // until there is room again) when it does not.
    RemotePlayers::iterator remotePlayerEntry(std::uint32_t id, bool& created);

    ServerDataTargets targets;
    Clock clock;
    Vennick::LoggerContext log;
    DroppedDataLog drops;
    // Per waiting grid item, the number of its snapshot among all ever
    // queued; the queue's front is number queuedGridItems - its size.
    std::map<GridItemPos, std::uint64_t> pendingIndex;
    std::uint64_t queuedGridItems = 0;
    bool playerCapLogged = false;
};

} // namespace Mossgrid::Client
