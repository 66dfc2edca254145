#include "client/worldClient/ServerDataApplier.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace Mossgrid::Client {

namespace {

bool isFinite(const Net::ObjectUpdate& u) {
    return std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.z) && std::isfinite(u.speedX) &&
           std::isfinite(u.speedY) && std::isfinite(u.speedZ);
}

GridItemPos gridItemPosOf(const Net::GridItemSnapshot& snapshot) {
    return GridItemPos(snapshot.gridX, snapshot.gridY, snapshot.gridZ);
}

} // namespace

ServerDataApplier::ServerDataApplier(ServerDataTargets targets, Clock clock, Vennick::Logger* logger)
    : targets(std::move(targets)), clock(std::move(clock)), log{logger, "WorldClient"}, drops(log) {}

void ServerDataApplier::applyAll(ServerDataSource& source) {
    applyGridItems(source);
    applyBlockUpdates(source);
    applyPlayerRoster(source);
    applyPlayerStates(source);
    applyLeftPlayers(source);
    applyChatMessages(source);
    applyCommandResults(source);
    applyRefillResults(source);
    applySurvivalState(source);
    applyWeather(source);
    applyDayTime(source);
    drops.flush(clock());
}

void ServerDataApplier::applyGridItems(ServerDataSource& source) {
    std::deque<Net::GridItemSnapshot>& pending = *targets.pendingGridItems;
    // Taken only while less than a frame's portion waits here, so that a
    // backlog is held by the connection's bounded queue instead of growing here.
    std::vector<Net::GridItemSnapshot> received;
    if (pending.size() < gridItemsPerFrame) {
        received = source.takeGridItemSnapshots();
    }
    if (received.empty() && pending.empty()) {
        return;
    }
    std::lock_guard lock(targets.world->mutex);
    World* world = targets.world->world.get();
    queueGridItems(world, std::move(received));
    if (world == nullptr) {
        return;
    }
    for (std::size_t n = 0; n < gridItemsPerFrame && !pending.empty(); ++n) {
        const Net::GridItemSnapshot snapshot = std::move(pending.front());
        pending.pop_front();
        const GridItemPos position = gridItemPosOf(snapshot);
        // The front was number queuedGridItems - (size before the pop).
        const auto indexed = pendingIndex.find(position);
        if (indexed != pendingIndex.end() && indexed->second == queuedGridItems - pending.size() - 1) {
            pendingIndex.erase(indexed);
        }
        // Checked again: a snapshot queued without a world was not checked.
        if (!fitsGrid(*world, snapshot)) {
            continue;
        }
        world->setGridItem(position, snapshot.blocks);
        targets.gridItemWritten(*world, position);
    }
}

void ServerDataApplier::queueGridItems(const World* world, std::vector<Net::GridItemSnapshot> snapshots) {
    std::deque<Net::GridItemSnapshot>& pending = *targets.pendingGridItems;
    for (Net::GridItemSnapshot& snapshot : snapshots) {
        if (world != nullptr && !fitsGrid(*world, snapshot)) {
            continue;
        }
        const GridItemPos position = gridItemPosOf(snapshot);
        const auto indexed = pendingIndex.find(position);
        if (indexed != pendingIndex.end()) {
            // An entry that left the queue (or was emptied from outside)
            // lies before the front.
            const std::uint64_t front = queuedGridItems - pending.size();
            if (indexed->second >= front) {
                Net::GridItemSnapshot& waiting = pending[static_cast<std::size_t>(indexed->second - front)];
                if (gridItemPosOf(waiting) == position) {
                    waiting.blocks = std::move(snapshot.blocks);
                    continue;
                }
            }
        }
        pending.push_back(std::move(snapshot));
        pendingIndex[position] = queuedGridItems++;
    }
}

bool ServerDataApplier::fitsGrid(const World& world, const Net::GridItemSnapshot& snapshot) {
    // A bad snapshot from the server costs its grid item, not the game.
    const GridConfig& config = world.getGridConfig();
    const std::size_t volume = static_cast<std::size_t>(config.itemVolume());
    const GridItemPos position = gridItemPosOf(snapshot);
    if (snapshot.blocks.size() != volume) {
        drops.dropped("grid items with another number of blocks", clock(), [&](std::ostream& out) {
            out << "dropped grid item " << position << " from the server: " << snapshot.blocks.size()
                << " blocks where a grid item holds " << volume;
        });
        return false;
    }
    if (!config.contains(position)) {
        drops.dropped("grid items outside the grid", clock(), [&](std::ostream& out) {
            out << "dropped grid item " << position << " from the server: outside the grid " << config;
        });
        return false;
    }
    return true;
}

void ServerDataApplier::applyBlockUpdates(ServerDataSource& source) {
    std::deque<Net::GridItemSnapshot>& gridItems = *targets.pendingGridItems;
    std::deque<Net::BlockUpdate>& pending = *targets.pendingBlockUpdates;
    // While snapshots wait, updates stay in the connection: an update must
    // not be overwritten by the older snapshot of its grid item. They stay
    // there too while a frame's portion waits here, so that a backlog is held
    // by the connection's bounded queue instead of growing here.
    if (gridItems.empty() && pending.size() < blockUpdatesPerFrame) {
        std::vector<Net::BlockUpdate> updates = source.takeBlockUpdates();
        if (!updates.empty()) {
            // A snapshot that arrived after this frame's grid-item take may be
            // older than some of these updates: it is written first, and the
            // updates wait for it.
            std::vector<Net::GridItemSnapshot> late = source.takeGridItemSnapshots();
            if (!late.empty()) {
                std::lock_guard lock(targets.world->mutex);
                queueGridItems(targets.world->world.get(), std::move(late));
            }
            pending.insert(pending.end(), updates.begin(), updates.end());
        }
    }
    if (pending.empty() || !gridItems.empty()) {
        return;
    }
    std::lock_guard lock(targets.world->mutex);
    World* world = targets.world->world.get();
    if (world == nullptr) {
        return;
    }
    for (std::size_t n = 0; n < blockUpdatesPerFrame && !pending.empty(); ++n) {
        const Net::BlockUpdate update = pending.front();
        pending.pop_front();
        if (!world->containsBlock(update.position)) {
            drops.dropped("block updates outside the world", clock(), [&](std::ostream& out) {
                out << "dropped block update at " << update.position << " from the server: outside the world";
            });
            continue;
        }
        // The server sends an update only for a grid item it has sent whole,
        // and that one is written before the update (see above). Writing this
        // one would make a whole grid item, empty but for the block, that no
        // budget counts and that need not be what the server holds.
        const GridItemPos item = world->gridItemPosOf(update.position);
        if (world->getGridItem(item) == nullptr) {
            drops.dropped("block updates into grid items never received", clock(), [&](std::ostream& out) {
                out << "dropped block update at " << update.position << " from the server: its grid item "
                    << item << " was never received";
            });
            continue;
        }
        // The replace flag is for requests to the server; the server's word stands.
        targets.writeBlock(*world, update.position, BlockData::fromWord(update.block, update.position));
    }
}

void ServerDataApplier::applyPlayerRoster(ServerDataSource& source) {
    const std::uint32_t own = source.ownPlayerId();
    for (const Net::PlayerJoined& joined : source.takeJoinedPlayers()) {
        if (joined.playerId == own) {
            continue;
        }
        bool created = false;
        const auto entry = remotePlayerEntry(joined.playerId, created);
        if (entry != targets.remotePlayers->end()) {
            entry->second.profile = joined.profile;
        }
    }
}

void ServerDataApplier::applyLeftPlayers(ServerDataSource& source) {
    for (const std::uint32_t id : source.takeLeftPlayers()) {
        targets.remotePlayers->erase(id);
    }
}

ServerDataApplier::RemotePlayers::iterator ServerDataApplier::remotePlayerEntry(std::uint32_t id,
                                                                                bool& created) {
    RemotePlayers& players = *targets.remotePlayers;
    created = false;
    if (players.size() < Net::maxRemotePlayers) {
        playerCapLogged = false;
        auto [entry, made] = players.try_emplace(id);
        created = made;
        return entry;
    }
    const auto found = players.find(id);
    if (found == players.end() && !playerCapLogged) {
        playerCapLogged = true;
        log.log(Vennick::LogFailure, [&](std::ostream& out) {
            out << "dropped player " << id << " from the server: already " << Net::maxRemotePlayers
                << " other players (not logged again until there is room)";
        });
    }
    return found;
}

void ServerDataApplier::applyPlayerStates(ServerDataSource& source) {
    const double now = clock();
    const std::uint32_t own = source.ownPlayerId();
    for (const Net::ObjectUpdate& update : source.takeObjectUpdates()) {
        if (update.objectId == own) {
            if (Player* player = *targets.localPlayer) {
                applyOwnPlayerState(*player, update);
            }
            continue;
        }
        bool created = false;
        const auto entry = remotePlayerEntry(update.objectId, created);
        if (entry == targets.remotePlayers->end()) {
            continue;
        }
        if (!addRemotePlayerSample(entry->second, now, update) && created) {
            targets.remotePlayers->erase(entry);
        }
    }
}

void ServerDataApplier::applyOwnPlayerState(Player& player, const Net::ObjectUpdate& update) {
    // The camera follows this position; one broken record must not take it
    // out of the world.
    if (!isFinite(update)) {
        return;
    }
    player.position = Gl::Point(update.x, update.y, update.z);
    player.speed = Gl::Vector(update.speedX, update.speedY, update.speedZ);
    const bool onSurface = (update.flags & Net::ObjectUpdateFlags::OnSurface) != 0;
    if (player.onSurface) {
        player.onSurface = onSurface;
    } else if (onSurface) {
        player.onSurface = true;
        player.onLanded();
    }
    player.setFlying((update.flags & Net::ObjectUpdateFlags::Flying) != 0);
    player.inWater = (update.flags & Net::ObjectUpdateFlags::InWater) != 0;
}

void ServerDataApplier::applyChatMessages(ServerDataSource& source) {
    for (const Net::ChatMessage& message : source.takeChatMessages()) {
        targets.console->print("[" + message.senderName + "] " + message.text);
    }
}

void ServerDataApplier::applyCommandResults(ServerDataSource& source) {
    for (const Net::CommandResult& result : source.takeCommandResults()) {
        targets.console->print(result.success ? result.text : "Error: " + result.text);
    }
}

void ServerDataApplier::applyRefillResults(ServerDataSource& source) {
    for (const Net::RefillResult& result : source.takeRefillResults()) {
        targets.console->print(result.success ? result.message : "Refill failed: " + result.message);
    }
}

void ServerDataApplier::applySurvivalState(ServerDataSource& source) {
    const std::vector<Net::SurvivalStatus> statuses = source.takeSurvivalStatuses();
    if (!statuses.empty()) {
        targets.showSurvival(statuses.back());
    }
}

void ServerDataApplier::applyWeather(ServerDataSource& source) {
    std::vector<Net::WeatherUpdate> updates = source.takeWeatherUpdates();
    if (!updates.empty()) {
        *targets.weather = std::move(updates.back());
    }
}

void ServerDataApplier::applyDayTime(ServerDataSource& source) {
    const std::vector<Net::TimeUpdate> updates = source.takeTimeUpdates();
    if (updates.empty()) {
        return;
    }
    const Net::TimeUpdate& newest = updates.back();
    if (!isUsableTimeUpdate(newest)) {
        drops.dropped("times of day", clock(), [&](std::ostream& out) {
            out << "dropped time of day from the server: phase " << newest.dayPhase << ", day length "
                << newest.dayLengthSeconds << " s, lunar phase " << newest.lunarPhase;
        });
        return;
    }
    *targets.dayCycle = dayCycleFrom(newest, clock());
}

} // namespace Mossgrid::Client
