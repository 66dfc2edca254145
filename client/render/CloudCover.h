#pragma once

// Where the server's clouds are overhead. The last weather record received is
// the client's only knowledge of the weather; sky, rain and sound all ask it
// the same way.

#include "net/EnvironmentMessages.h"

namespace Mossgrid::Client {

// True when (x, z) lies within the cloud's radius, widened by margin blocks:
// (radius + margin)^2 >= the squared horizontal distance from the centre.
bool cloudCovers(const Net::CloudState& cloud, float x, float z, float margin = 0.0f);

// The largest rain intensity among the clouds covering (x, z) (with the
// margin), 0 when none does. Starts from 0, so a cloud with a negative or
// undefined intensity adds nothing. Not clamped: intensities above 1 stay.
float rainIntensityAt(const Net::WeatherUpdate& weather, float x, float z, float margin = 0.0f);

} // namespace Mossgrid::Client
