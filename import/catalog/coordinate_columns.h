#pragma once

// Telling a text format's driver where the coordinates are, and saying so
// when they are not there.

#include <QString>
#include <string>
#include <vector>

#include "import/catalog/formats.h"

namespace tarvik::catalog {

// The driver's open options naming the candidate columns.
std::vector<std::string> CoordinateOpenOptions(const CoordinateColumns& columns);

// Whether an attribute field of that name holds the text of the geometry.
bool IsGeometryColumn(const CoordinateColumns& columns, const char* field);

// "<path> has no coordinate columns: looked for X in x, lon, ..."
[[noreturn]] void RaiseNoCoordinateColumns(const QString& path, const CoordinateColumns& columns);

}  // namespace tarvik::catalog
