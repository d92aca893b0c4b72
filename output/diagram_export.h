#pragma once

#include <QString>
#include <vector>

#include "analysis/diagram_geometry.h"

namespace tarvik {

// The filter of the diagram's save dialog.
inline constexpr char kDiagramFileFilter[] = "PNG image (*.png);;SVG image (*.svg)";

// Writes the diagram as Picture1 shows it, at its inner size, to a PNG or an
// SVG file as the name's suffix says. The file is replaced only once the whole
// image is written; any other outcome raises a file-error Failure naming the
// file and the reason.
void ExportDiagram(const QString& fileName, const std::vector<DiagramRect>& rects);

}  // namespace tarvik
