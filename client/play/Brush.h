#pragma once

#include "client/play/Raycast.h"
#include "core/IntPos.h"

#include <vector>

namespace Mossgrid::Client {

// The plane a flat brush lies in. AutoFace follows the face the player aims at.
enum class BrushOrientation : int {
    HorizontalXZ = 0,
    VerticalXY = 1,
    VerticalYZ = 2,
    AutoFace = 3,
};

enum class BrushShape : int {
    Plane = 0,
    Cube = 1,
};

// "horizontal_xz", "vertical_xy", "vertical_yz", "auto_face"; "unknown" for any other value.
const char* brushOrientationName(BrushOrientation orientation);
// "plane", "cube"; "unknown" for any other value.
const char* brushShapeName(BrushShape shape);

// The build brush: which cells around the target one action covers.
struct Brush {
    static constexpr int maxRadius = 5;

    int radius = 0;
    BrushOrientation orientation = BrushOrientation::HorizontalXZ;
    BrushShape shape = BrushShape::Plane;

    // HorizontalXZ -> VerticalXY -> VerticalYZ -> AutoFace -> HorizontalXZ;
    // a value outside these stays.
    void cycleOrientation();
    // Plane <-> Cube; another value stays.
    void toggleShape();
    // One step smaller or larger, within 0..maxRadius.
    void shrink();
    void grow();
    bool isAutoFace() const { return orientation == BrushOrientation::AutoFace; }
};

// The cells the brush covers for one action on the target, in the order the
// requests are made: around the hit block when removing, around the placement
// cell when placing. A cube gives (2r + 1)^3 cells, x outermost and z
// innermost; a plane (2r + 1)^2 cells, its first in-plane axis outer. Empty
// when the target has no hit. The radius is taken within 0..maxRadius.
std::vector<BlockPos> brushPositions(const Brush& brush, const RaycastResult& target, bool remove);

} // namespace Mossgrid::Client
