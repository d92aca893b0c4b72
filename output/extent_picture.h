#pragma once

#include <QPainter>
#include <vector>

#include "analysis/diagram_geometry.h"

namespace tarvik {

// Picture1's inner surface in pixels (4290 twips at 15 twips a pixel).
inline constexpr int kPictureSidePx = 286;
inline constexpr double kTwipsPerPixel = 15.0;

// Paints Picture1's inner surface: white, then each rectangle's outline in a
// thin black pen. The painter's origin is the surface's top-left corner;
// whatever falls outside the surface is clipped.
void PaintExtentPicture(QPainter& painter, const std::vector<DiagramRect>& rects);

}  // namespace tarvik
