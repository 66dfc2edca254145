/*
 * Tests whether points lie under the clouds of a weather record, and picks the strongest rain
 * among the covering clouds.
 */
#include "client/render/CloudCover.h"

namespace Mossgrid::Client {

bool cloudCovers(const Net::CloudState& cloud, float x, float z, float margin) {
    const float reach = cloud.radius + margin;
    const float dx = x - cloud.x;
    const float dz = z - cloud.z;
    // Squared distances avoid a square root. A negative margin shrinks the cloud.
    return reach * reach >= dx * dx + dz * dz;
}

float rainIntensityAt(const Net::WeatherUpdate& weather, float x, float z, float margin) {
    float intensity = 0.0f;
    for (const Net::CloudState& cloud : weather.clouds) {
        // A NaN intensity fails the comparison, so it is never picked.
        if (cloud.rainIntensity > intensity && cloudCovers(cloud, x, z, margin)) {
            intensity = cloud.rainIntensity;
        }
    }
    return intensity;
}

} // namespace Mossgrid::Client
