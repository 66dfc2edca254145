/*
 * Saves indexed plant positions as [[plant]] tables through StateFile and reads them back,
 * tolerating unusable coordinates. load records in m_loaded whether the stored file has been dealt
 * with. That tells a caller whether a save would replace plants that were never read.
 */
#include "server/state/PlantStateStore.h"

#include "server/state/StateFile.h"

#include <stdexcept>

namespace Mossgrid::Server {

namespace {

// A coordinate of one table. Values the reader refuses (a float that is not
// finite) count as 0 like every other unusable value here, so one odd entry
// does not cost the others.
std::int32_t coordinate(const toml::table& table, std::string_view key) {
    // readInt32 already falls back to 0 for out-of-range or fractional values. Only a non-finite
    // float throws; catching it here keeps the entry with 0 instead of failing the file.
    try {
        return StateFile::readInt32(table, key, 0);
    } catch (const StateFile::ValueError&) {
        return 0;
    }
}

} // namespace

PlantStateStore::PlantStateStore(const std::filesystem::path& worldDataDirectory)
    : m_path(worldDataDirectory / fileName) {}

// Each position becomes its own table followed by a blank line. An empty list gives an empty file,
// which loads back as no plants.
std::string PlantStateStore::format(const std::vector<BlockPos>& positions) {
    std::string text;
    for (const BlockPos& p : positions) {
        text += "[[plant]]\n";
        text += "x = " + std::to_string(p.x) + "\n";
        text += "y = " + std::to_string(p.y) + "\n";
        text += "z = " + std::to_string(p.z) + "\n";
        text += "\n";
    }
    return text;
}

void PlantStateStore::save(const std::vector<BlockPos>& positions) const {
    const StateFile::SaveResult result = StateFile::save(m_path, format(positions));
    if (!result) {
        throw std::runtime_error(result.error);
    }
}

std::vector<BlockPos> PlantStateStore::load() {
    std::vector<BlockPos> positions;
    const StateFile::LoadResult result = StateFile::load(m_path, [&](const toml::table& root) {
        const toml::array* plants = root.get_as<toml::array>("plant");
        if (plants == nullptr) {
            return;
        }
        for (const toml::node& element : *plants) {
            // Array elements that are not tables are skipped.
            if (const toml::table* table = element.as_table()) {
                positions.emplace_back(coordinate(*table, "x"), coordinate(*table, "y"),
                                       coordinate(*table, "z"));
            }
        }
    });
    if (result.invalid()) {
        // A broken file counts as dealt with only if it was moved aside. If the move failed the
        // file is still in place unread, so m_loaded stays false.
        m_loaded = !result.movedTo.empty();
        throw std::runtime_error(result.message());
    }
    // Reached both after a successful read and when no file exists.
    m_loaded = true;
    return positions;
}

} // namespace Mossgrid::Server
