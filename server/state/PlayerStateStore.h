#pragma once

#include "core/Box.h"
#include "core/HydrationState.h"
#include "core/SurvivalConfig.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Mossgrid::Server {

// What the server remembers of a player identity between sessions.
struct PlayerState {
    Gl::Point position;
    HydrationState hydration;

    friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

// Player states by profile uuid, in byte-wise uuid order.
using PlayerStateMap = std::map<std::string, PlayerState>;

// Reads and writes "player-state.toml" in the world-data directory: one
// [[player]] table per uuid with the position and the hydration values. Not
// locked; the world host guards it with its player-state mutex.
class PlayerStateStore {
public:
    static constexpr const char* fileName = "player-state.toml";

    PlayerStateStore(const std::filesystem::path& worldDataDirectory, const SurvivalConfig& survival);

    // Replaces the file with the given states, hydration repaired on the way
    // out (the map is not changed). A uuid that is not valid UTF-8 cannot be
    // written as a TOML string, and an entry whose position is not finite
    // would not load: both are left out. Returns the uuids left out for not
    // being UTF-8 that no earlier save has returned, so each is reported
    // once. Throws std::runtime_error when the file cannot be written; the
    // previous file then stays whole.
    std::vector<std::string> save(const PlayerStateMap& states);

    // The states stored in the file; empty when there is none. Elements
    // without a uuid or with a coordinate that is not finite are skipped, and
    // a later element replaces an earlier one of the same uuid. Throws
    // std::runtime_error for a file that does not parse, after moving it
    // aside as a ".bad" copy.
    PlayerStateMap load() const;

    // The file's text for the given states (what save writes).
    static std::string format(const PlayerStateMap& states, std::vector<std::string>* leftOut = nullptr);

    const std::filesystem::path& path() const { return m_path; }
    const SurvivalConfig& survival() const { return m_survival; }

private:
    std::filesystem::path m_path;
    SurvivalConfig m_survival;
    std::set<std::string> m_reportedUuids;
};

} // namespace Mossgrid::Server
