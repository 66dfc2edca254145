#pragma once

#include "core/BlockType.h"

#include <array>
#include <cstdint>

namespace Mossgrid {
class WorldCatalog;
}

namespace Mossgrid::Client {

using Rgb = std::array<float, 3>;

// Brightness of the 16 block variants, so that neighbouring blocks of one
// type do not look like one flat surface.
extern const std::array<float, 16> variantBrightness;

// The colour of a block before moisture darkening. Types without a colour of
// their own (empty, types this client does not know) are magenta, so that
// they stand out instead of stopping the client.
Rgb baseBlockColor(PackedBlock word);

// Factor applied to the colour of a block of a type that holds moisture:
// wet blocks are darker, down to 0.45 when saturated. A saturation of 0 or
// less counts as 1.
float moistureDarkening(std::uint8_t moisture, std::int32_t saturatedMoisture);

// The colour of a block: its base colour, darkened by its moisture when the
// catalog gives the type moisture properties.
Rgb blockColor(const WorldCatalog& catalog, PackedBlock word);

// blockColor with the catalog's facts read once per type, for meshing many
// blocks.
class BlockColorTable {
public:
    explicit BlockColorTable(const WorldCatalog& catalog);
    Rgb operator()(PackedBlock word) const;

private:
    static constexpr std::int32_t noMoisture = -1;
    std::array<std::int32_t, 256> m_saturation{}; // noMoisture for types without moisture properties
};

} // namespace Mossgrid::Client
