#pragma once

#include "net/EnvironmentMessages.h"

#include <string>

namespace Mossgrid::Client {

// Figures derived from a survival status, shared by the survival HUD and the
// debug window so that both always agree.

// health / maximum health in [0, 1]; 0 when the maximum is not above 0.
double healthFraction(const Net::SurvivalStatus& status);

// The water that is not already owed to thirst: max(water - pending thirst, 0).
double effectiveWaterMl(const Net::SurvivalStatus& status);

// effective water / pack capacity in [0, 1]; 0 when the capacity is not above 0.
double waterFraction(const Net::SurvivalStatus& status);

// The grace left before an empty pack starts to hurt, never below 0.
double graceRemainingSeconds(const Net::SurvivalStatus& status);

// "incapacitated", "hydrated", "empty-pack grace" or "dehydration damage".
std::string survivalStateName(const Net::SurvivalStatus& status);

} // namespace Mossgrid::Client
