#pragma once

// Datasets that a union must not read quietly: a feature dataset with one
// damaged table, and containers whose layers are in two coordinate systems.

#include <QString>

#include "import/catalog/catalog.h"

namespace tarvik::testing {

struct UnionFixtures {
    QString damagedGeodatabase;  // "damaged.gdb": feature dataset "Transport" with "roads"
                                 // and "rails", rails' table cut short
    QString mixedGeopackage;     // "mixed.gpkg": "tracts" in UTM 18N, "wells" in NAD27
    QString mixedGeodatabase;    // "mixed.gdb": the same two at its root
    QString britishShapefile;    // "grid.shp": British National Grid
    QString localShapefile;      // "local.shp": no coordinate system
};

inline constexpr catalog::Extent kTractsExtent{583000.5, 4506000.25, 590000.0, 4512000.75};
inline constexpr catalog::Extent kWellsExtent{-74.5, 40.25, -73.75, 41.0};
inline constexpr catalog::Extent kGridExtent{530000.0, 180000.5, 531000.25, 181000.0};

// Builds every fixture above in `folder`; throws std::runtime_error on failure.
UnionFixtures MakeUnionFixtures(const QString& folder);

}  // namespace tarvik::testing
