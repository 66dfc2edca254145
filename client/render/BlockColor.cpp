/*
 * Colours blocks from their packed word. A base colour comes from the type, the variant brightness
 * and, for crops, the quantity; types the catalog gives moisture properties are then darkened by
 * their moisture. BlockColorTable caches each type's moisture capacity so that the catalog is not
 * searched for every block.
 */
#include "client/render/BlockColor.h"

#include "core/WorldCatalog.h"

namespace Mossgrid::Client {

// Indexed by the word's variant; the values lie between 0.76 and 1.16.
const std::array<float, 16> variantBrightness{0.80f, 0.88f, 0.95f, 1.02f, 1.08f, 0.92f, 0.84f, 1.12f,
                                              0.98f, 0.76f, 1.16f, 0.90f, 1.04f, 0.86f, 1.10f, 0.94f};

namespace {

Rgb darkened(Rgb c, float f) {
    return {c[0] * f, c[1] * f, c[2] * f};
}

// Returns `none` both for a type the catalog does not know and for one without moisture
// properties.
std::int32_t saturationOf(const WorldClass* c, std::int32_t none) {
    return c && c->moistureProperties ? c->moistureProperties->capacity : none;
}

} // namespace

Rgb baseBlockColor(PackedBlock word) {
    const float b = variantBrightness[Packed::variant(word)];
    switch (Packed::type(word)) {
    case BlockType::Rock:
        return {0.35f * b, 0.35f * b, 0.35f * b};
    case BlockType::Grass:
        return {0.25f * b, 0.58f * b, 0.14f * b};
    case BlockType::Water:
        // Water ignores the variant brightness.
        return {0.05f, 0.25f, 0.95f};
    case BlockType::Soil:
        return {0.48f * b, 0.32f * b, 0.17f * b};
    case BlockType::Crop: {
        // Quantity runs from green to yellow: 0 gives (0.12, 0.72, 0.08) and 255 gives (0.70,
        // 0.67, 0.08).
        const float g = static_cast<float>(Packed::quantity(word)) / 255.0f;
        return {0.12f + 0.58f * g, 0.72f - 0.05f * g, 0.08f};
    }
    default:
        return {1.0f, 0.0f, 1.0f};
    }
}

float moistureDarkening(std::uint8_t moisture, std::int32_t saturatedMoisture) {
    const float capacity = saturatedMoisture > 0 ? static_cast<float>(saturatedMoisture) : 1.0f;
    const float f = static_cast<float>(moisture) / capacity;
    // The factor falls linearly and meets the 0.45 floor exactly at f = 1. For example, capacity
    // 200 and moisture 100 give f = 0.5 and a factor of 0.725.
    return f < 1.0f ? 1.0f - 0.55f * f : 0.45f;
}

Rgb blockColor(const WorldCatalog& catalog, PackedBlock word) {
    const Rgb base = baseBlockColor(word);
    const WorldClass* c = catalog.find(Packed::type(word));
    if (!c || !c->moistureProperties) {
        return base;
    }
    return darkened(base, moistureDarkening(Packed::moisture(word), c->moistureProperties->capacity));
}

BlockColorTable::BlockColorTable(const WorldCatalog& catalog) {
    for (std::size_t id = 0; id < m_saturation.size(); ++id) {
        // One entry per possible type id, 256 in all, filled once from the catalog.
        m_saturation[id] = saturationOf(catalog.find(static_cast<BlockType>(id)), noMoisture);
    }
}

Rgb BlockColorTable::operator()(PackedBlock word) const {
    const Rgb base = baseBlockColor(word);
    // Same as blockColor, with the catalog search replaced by the array filled in the constructor.
    const std::int32_t saturation = m_saturation[Packed::typeId(word)];
    if (saturation == noMoisture) {
        return base;
    }
    return darkened(base, moistureDarkening(Packed::moisture(word), saturation));
}

} // namespace Mossgrid::Client
