#pragma once

#include <ogr_core.h>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// The icon and kind of a layer by its geometry type.
ItemType GeometryItemType(OGRwkbGeometryType type);

}  // namespace tarvik::catalog
