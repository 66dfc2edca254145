#pragma once

#include "core/BlockType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Mossgrid {

// How a fluid type moves between cells in one step.
struct FluidProperties {
    std::int32_t maxFlowDown = 0;     // most quantity moved into the cell below
    std::int32_t maxFlowSideways = 0; // most quantity moved to one side neighbour
    std::int32_t spreadReserve = 0;   // quantity kept back when sharing sideways
    std::int32_t spreadMinDifference =
        0; // a neighbour takes water only while its quantity plus this stays below
};

// How a type that holds moisture absorbs, wicks and dries.
struct MoistureProperties {
    std::int32_t capacity = 0;          // most moisture a block holds, 0..255
    double absorptionRate = 0.0;        // water absorbed per second per unit of water around
    std::int32_t wickThreshold = 0;     // a neighbour passes moisture only above own + this
    std::int32_t wickAmount = 0;        // moisture passed in one step
    double dryingIntervalSeconds = 0.0; // time per unit of moisture lost
};

// How a plant type grows and suffers from drought.
struct PlantProperties {
    double growthIntervalSeconds = 0.0;
    std::int32_t growthPerStep = 0; // 1..255
    std::int32_t requiredSoilMoisture = 0;
    std::int32_t waterPerStep = 0;
    std::int32_t stressPerDryStep = 0;
    std::int32_t stressRecoveryPerStep = 0;
};

// One block type and its properties, as registered in a WorldCatalog.
struct WorldClass {
    BlockType type = BlockType::Empty;
    std::string name;
    bool inBlockMenu = false;
    bool solid = false;
    bool opaque = false;
    std::uint8_t defaultQuantity = 0;
    std::uint8_t defaultMoisture = 0;
    std::optional<FluidProperties> fluidProperties;
    std::optional<MoistureProperties> moistureProperties;
    std::optional<PlantProperties> plantProperties;

    bool hasFluid() const { return fluidProperties.has_value(); }
    bool hasMoisture() const { return moistureProperties.has_value(); }
    bool hasPlant() const { return plantProperties.has_value(); }
};

} // namespace Mossgrid
