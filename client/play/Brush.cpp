/*
 * Names the brush settings for display, steps the orientation, shape and radius of a Brush, and
 * expands a brush and a raycast target into the cells one build action covers. The mutators change
 * one field each and keep it in its range. brushPositions only reads the brush and the target. It
 * clamps the radius again, so a Brush whose fields were set directly still gives a bounded list.
 */
#include "client/play/Brush.h"

#include <algorithm>
#include <cstddef>

namespace Mossgrid::Client {

const char* brushOrientationName(BrushOrientation orientation) {
    switch (orientation) {
    case BrushOrientation::HorizontalXZ:
        return "horizontal_xz";
    case BrushOrientation::VerticalXY:
        return "vertical_xy";
    case BrushOrientation::VerticalYZ:
        return "vertical_yz";
    case BrushOrientation::AutoFace:
        return "auto_face";
    }
    return "unknown";
}

const char* brushShapeName(BrushShape shape) {
    switch (shape) {
    case BrushShape::Plane:
        return "plane";
    case BrushShape::Cube:
        return "cube";
    }
    return "unknown";
}

void Brush::cycleOrientation() {
    switch (orientation) {
    case BrushOrientation::HorizontalXZ:
        orientation = BrushOrientation::VerticalXY;
        break;
    case BrushOrientation::VerticalXY:
        orientation = BrushOrientation::VerticalYZ;
        break;
    case BrushOrientation::VerticalYZ:
        orientation = BrushOrientation::AutoFace;
        break;
    case BrushOrientation::AutoFace:
        orientation = BrushOrientation::HorizontalXZ;
        break;
    }
}

void Brush::toggleShape() {
    if (shape == BrushShape::Plane) {
        shape = BrushShape::Cube;
    } else if (shape == BrushShape::Cube) {
        shape = BrushShape::Plane;
    }
}

void Brush::shrink() {
    // The clamp comes after the arithmetic: shrinking at radius 0 gives -1, which becomes 0, and
    // growing at 5 gives 6, which becomes maxRadius.
    radius = std::clamp(radius - 1, 0, maxRadius);
}

void Brush::grow() {
    radius = std::clamp(radius + 1, 0, maxRadius);
}

std::vector<BlockPos> brushPositions(const Brush& brush, const RaycastResult& target, bool remove) {
    std::vector<BlockPos> cells;
    if (!target.hit) {
        return cells;
    }
    // radius is a public field and can bypass shrink and grow. At r = 5 the side is 11, so a cube
    // gives 1331 cells and a plane 121.
    const int r = std::clamp(brush.radius, 0, Brush::maxRadius);
    // Removing centres on the solid block the ray hit. Placing centres on the empty cell in front
    // of it, so a radius-0 plane places against the aimed face.
    const BlockPos c = remove ? target.hitBlock : target.placeBlock;
    const auto side = static_cast<std::size_t>(2 * r + 1);

    if (brush.shape == BrushShape::Cube) {
        // The count is known exactly, so emplace_back never reallocates.
        cells.reserve(side * side * side);
        for (int i = -r; i <= r; ++i) {
            for (int j = -r; j <= r; ++j) {
                for (int k = -r; k <= r; ++k) {
                    cells.emplace_back(c.x + i, c.y + j, c.z + k);
                }
            }
        }
        return cells;
    }

    BrushOrientation plane = brush.orientation;
    if (plane == BrushOrientation::AutoFace) {
        // The plane of the face aimed at; a top or bottom face, and an eye
        // inside a block, lay a horizontal layer.
        plane = target.normal.x != 0   ? BrushOrientation::VerticalYZ
                : target.normal.z != 0 ? BrushOrientation::VerticalXY
                                       : BrushOrientation::HorizontalXZ;
    }
    cells.reserve(side * side);
    for (int i = -r; i <= r; ++i) {
        for (int j = -r; j <= r; ++j) {
            // The default case covers HorizontalXZ and any value outside the enum. Example: r = 1,
            // VerticalXY around (0,0,0) gives (-1,-1,0), (-1,0,0), (-1,1,0), (0,-1,0) and so on,
            // with z fixed.
            switch (plane) {
            case BrushOrientation::VerticalXY:
                cells.emplace_back(c.x + i, c.y + j, c.z);
                break;
            case BrushOrientation::VerticalYZ:
                cells.emplace_back(c.x, c.y + i, c.z + j);
                break;
            default:
                cells.emplace_back(c.x + i, c.y, c.z + j);
                break;
            }
        }
    }
    return cells;
}

} // namespace Mossgrid::Client
