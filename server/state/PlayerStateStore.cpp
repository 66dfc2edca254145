/*
 * Stores each player's position and hydration as [[player]] tables in a TOML state file and reads
 * them back, repairing values in both directions. format skips entries that cannot be written or
 * read back, and collects uuids that are not UTF-8. save writes through StateFile and remembers
 * reported uuids in m_reportedUuids, so each is returned once over the store's life. load falls
 * back to the survival configuration for missing or unusable capacity and water values.
 */
#include "server/state/PlayerStateStore.h"

#include "server/state/StateFile.h"
#include "util/TomlText.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Mossgrid::Server {

namespace {

// A number of one element. Non-finite values are not an error here: they
// skip the element (coordinates) or are repaired (hydration), so one odd
// record never costs the others.
double numeric(const toml::table& table, std::string_view key, double fallback) {
    try {
        return StateFile::readDouble(table, key, fallback);
    } catch (const StateFile::ValueError&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

bool isFinite(const Gl::Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

PlayerStateStore::PlayerStateStore(const std::filesystem::path& worldDataDirectory,
                                   const SurvivalConfig& survival)
    : m_path(worldDataDirectory / fileName), m_survival(survival) {}

std::string PlayerStateStore::format(const PlayerStateMap& states, std::vector<std::string>* leftOut) {
    std::string text;
    for (const auto& [uuid, state] : states) {
        // The UTF-8 check comes first, so an entry with both a bad uuid and a non-finite position
        // is still reported in leftOut.
        if (!Vennick::Toml::isValidUtf8(uuid)) {
            if (leftOut != nullptr) {
                leftOut->push_back(uuid);
            }
            continue;
        }
        // Entries with a non-finite position are dropped without being reported.
        if (!isFinite(state.position)) {
            continue;
        }
        // A copy is sanitized so the caller's map is left as it was while the file holds only
        // repaired values.
        HydrationState hydration = state.hydration;
        hydration.sanitize();
        const auto line = [&text](const char* key, double value) {
            text += key;
            text += " = ";
            text += Vennick::Toml::formatDouble(value);
            text += '\n';
        };
        text += "[[player]]\n";
        text += "uuid = " + Vennick::Toml::quote(uuid) + "\n";
        line("x", state.position.x);
        line("y", state.position.y);
        line("z", state.position.z);
        line("health", hydration.health);
        line("water_ml", hydration.waterMl);
        line("pack_capacity_ml", hydration.packCapacityMl);
        line("pending_thirst_ml", hydration.pendingThirstMl);
        line("empty_seconds", hydration.emptySeconds);
        text += '\n';
    }
    return text;
}

std::vector<std::string> PlayerStateStore::save(const PlayerStateMap& states) {
    std::vector<std::string> leftOut;
    // The file is written before any uuid is marked as reported. A failed write therefore throws
    // without marking them, and the next save returns them again.
    const std::string text = format(states, &leftOut);
    const StateFile::SaveResult result = StateFile::save(m_path, text);
    if (!result) {
        throw std::runtime_error(result.error);
    }
    std::vector<std::string> firstReports;
    for (std::string& uuid : leftOut) {
        // insert returns false for a uuid reported by an earlier save, which keeps it out of the
        // result.
        if (m_reportedUuids.insert(uuid).second) {
            firstReports.push_back(std::move(uuid));
        }
    }
    return firstReports;
}

PlayerStateMap PlayerStateStore::load() const {
    PlayerStateMap states;
    const StateFile::LoadResult result = StateFile::load(m_path, [&](const toml::table& root) {
        const toml::array* players = root.get_as<toml::array>("player");
        if (players == nullptr) {
            return;
        }
        for (const toml::node& element : *players) {
            const toml::table* table = element.as_table();
            if (table == nullptr) {
                continue;
            }
            // A missing or non-string uuid reads as empty, and the element is skipped. A
            // non-finite coordinate skips it too, while a missing coordinate defaults to 0.
            const std::string uuid = StateFile::readString(*table, "uuid", "");
            const double x = numeric(*table, "x", 0.0);
            const double y = numeric(*table, "y", 0.0);
            const double z = numeric(*table, "z", 0.0);
            if (uuid.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                continue;
            }
            PlayerState state;
            HydrationState& h = state.hydration;
            // enabled comes from the current configuration, because the file never stores it.
            h.enabled = m_survival.enabled;
            h.health = numeric(*table, "health", HydrationState::maxHealth);
            // The capacity is settled before water_ml because a missing water value defaults to a
            // full pack of that capacity. For example, a stored capacity of 0 with 2000 configured
            // and no water_ml gives 2000 ml of water.
            h.packCapacityMl = numeric(*table, "pack_capacity_ml", m_survival.packCapacityMl);
            if (!std::isfinite(h.packCapacityMl) || h.packCapacityMl <= 0.0) {
                h.packCapacityMl = m_survival.packCapacityMl;
            }
            h.waterMl = numeric(*table, "water_ml", h.packCapacityMl);
            h.pendingThirstMl = numeric(*table, "pending_thirst_ml", 0.0);
            h.emptySeconds = numeric(*table, "empty_seconds", 0.0);
            // Values still unusable, including the NaN that numeric returns for a non-finite
            // number, pass through sanitize before the state is stored.
            h.sanitize();
            state.position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
            states[uuid] = state;
        }
    });
    // Unlike PlantStateStore, a broken file only throws; an empty map comes back only when no file
    // exists or it holds no usable players.
    if (result.invalid()) {
        throw std::runtime_error(result.message());
    }
    return states;
}

} // namespace Mossgrid::Server
