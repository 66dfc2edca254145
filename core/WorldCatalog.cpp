/*
 * Builds and serves the registry of block types. The constructor feeds the built-in records
 * through add, which validates a record fully before touching any map. It then inserts the record
 * into the id map, the name map and, when the record is offered in the menu, the menu map as one
 * unit. Lookups by id and by name only read the maps, and instance holds the single shared
 * catalog.
 */
#include "core/WorldCatalog.h"

namespace Mossgrid {

namespace {

// Limits properties kept in byte-sized values to 0..255.
bool inByteRange(std::int32_t v) {
    return v >= 0 && v <= 255;
}

bool validFluid(const FluidProperties& f) {
    return f.maxFlowDown >= 0 && f.maxFlowSideways >= 0 && f.spreadReserve >= 0 && f.spreadMinDifference >= 0;
}

// NaN passes on purpose: only plainly negative values are refused.
bool validMoisture(const MoistureProperties& m) {
    // Capacity must fit a byte; with the negated comparisons, a NaN rate or drying interval is
    // accepted.
    return inByteRange(m.capacity) && !(m.absorptionRate < 0) && m.wickThreshold >= 0 && m.wickAmount >= 0 &&
           !(m.dryingIntervalSeconds < 0);
}

bool validPlant(const PlantProperties& p) {
    // Written as !(x <= 0), so a NaN interval passes while zero and negatives fail; growthPerStep
    // must be at least 1.
    return !(p.growthIntervalSeconds <= 0) && p.growthPerStep >= 1 && p.growthPerStep <= 255 &&
           inByteRange(p.requiredSoilMoisture) && inByteRange(p.waterPerStep) &&
           inByteRange(p.stressPerDryStep) && inByteRange(p.stressRecoveryPerStep);
}

} // namespace

std::vector<WorldClass> WorldCatalog::builtInClasses() {
    std::vector<WorldClass> v;

    WorldClass empty;
    empty.type = BlockType::Empty;
    empty.name = "empty";
    v.push_back(empty);

    WorldClass rock;
    rock.type = BlockType::Rock;
    rock.name = "rock";
    rock.inBlockMenu = true;
    rock.solid = true;
    rock.opaque = true;
    v.push_back(rock);

    WorldClass grass;
    grass.type = BlockType::Grass;
    grass.name = "grass";
    grass.inBlockMenu = true;
    grass.solid = true;
    grass.opaque = true;
    // Fields in declaration order: capacity 20, absorption 1/180 per second, wick threshold 16,
    // wick amount 1, and one unit dried every 30 s.
    grass.moistureProperties = MoistureProperties{20, 1.0 / 180.0, 16, 1, 30.0};
    v.push_back(grass);

    WorldClass water;
    water.type = BlockType::Water;
    water.name = "water";
    water.inBlockMenu = true;
    water.defaultQuantity = 255;
    water.defaultMoisture = 255;
    // maxFlowDown 255, maxFlowSideways 255, spreadReserve 8, spreadMinDifference 16.
    water.fluidProperties = FluidProperties{255, 255, 8, 16};
    v.push_back(water);

    WorldClass soil;
    soil.type = BlockType::Soil;
    soil.name = "soil";
    soil.inBlockMenu = true;
    soil.solid = true;
    soil.opaque = true;
    // Same as grass except for capacity 255 and an absorption rate of 2/45, eight times the rate
    // of grass.
    soil.moistureProperties = MoistureProperties{255, 2.0 / 45.0, 16, 1, 30.0};
    v.push_back(soil);

    WorldClass crop;
    crop.type = BlockType::Crop;
    crop.name = "crop";
    crop.inBlockMenu = true;
    crop.defaultQuantity = 1;
    // 60 s per step, growth 32 per step, needs soil moisture 24, takes water 3 per step, stress 16
    // per dry step and recovery 32 per step.
    crop.plantProperties = PlantProperties{60.0, 32, 24, 3, 16, 32};
    v.push_back(crop);

    return v;
}

WorldCatalog::WorldCatalog() {
    // A duplicate or invalid built-in would throw out of the constructor, and so out of instance.
    for (const WorldClass& c : builtInClasses()) {
        add(c);
    }
}

void WorldCatalog::add(const WorldClass& c) {
    // Every check runs before any insertion, which keeps a rejected record out of all three maps.
    if (c.name.empty()) {
        throw WorldCatalogException("Block type name cannot be empty");
    }
    if (m_classes.contains(c.type)) {
        throw WorldCatalogException("Block type is already registered: " + std::to_string(toInt(c.type)));
    }
    if (m_typesByName.contains(c.name)) {
        throw WorldCatalogException("Block type name is already registered: " + c.name);
    }
    if (c.fluidProperties && !validFluid(*c.fluidProperties)) {
        throw WorldCatalogException("Fluid properties cannot be negative: " + c.name);
    }
    if (c.moistureProperties && !validMoisture(*c.moistureProperties)) {
        throw WorldCatalogException("Moisture properties are invalid: " + c.name);
    }
    if (c.plantProperties && !validPlant(*c.plantProperties)) {
        throw WorldCatalogException("Plant properties are invalid: " + c.name);
    }

    // Insert into all maps or none.
    auto inserted = m_classes.emplace(c.type, c).first;
    // If a later insertion throws, the entries already made are erased before rethrowing. Erasing
    // the name does nothing when its own insertion failed, since the name was checked absent
    // above.
    try {
        m_typesByName.emplace(c.name, c.type);
        if (c.inBlockMenu) {
            m_blockMenuTypes.emplace(c.type, c.name);
        }
    } catch (...) {
        m_typesByName.erase(c.name);
        m_classes.erase(inserted);
        throw;
    }
}

const WorldClass& WorldCatalog::get(BlockType t) const {
    const WorldClass* c = find(t);
    if (!c) {
        throw WorldClassNotFoundException("Block type is not registered: " + std::to_string(toInt(t)));
    }
    return *c;
}

const WorldClass* WorldCatalog::find(BlockType t) const {
    auto it = m_classes.find(t);
    // The pointer stays valid as long as the catalog, because std::map elements never move.
    return it == m_classes.end() ? nullptr : &it->second;
}

std::optional<BlockType> WorldCatalog::findByName(std::string_view name) const {
    // The transparent comparator lets the string_view be looked up without building a std::string.
    auto it = m_typesByName.find(name);
    if (it == m_typesByName.end()) {
        return std::nullopt;
    }
    return it->second;
}

const WorldCatalog& WorldCatalog::instance() {
    // A function-local static is initialised once, thread-safely, on the first call.
    static const WorldCatalog catalog;
    return catalog;
}

} // namespace Mossgrid
