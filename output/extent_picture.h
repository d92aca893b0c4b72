#pragma once

#include <QPainter>
#include <vector>

#include "analysis/diagram_geometry.h"
#include "analysis/window_units.h"

namespace tarvik {

// Paints Picture1's inner surface: white, then each rectangle's outline in a
// thin black pen. The painter's origin is the surface's top-left corner;
// whatever falls outside the surface is clipped.
void PaintExtentPicture(QPainter& painter, const std::vector<DiagramRect>& rects);

}  // namespace tarvik
