#pragma once

// The grid an existing file geodatabase feature class stores its
// coordinates on, from its definition as GDAL gives it (the
// "GetLayerDefinition" SQL of the OpenFileGDB driver).

#include <gdal_priv.h>

#include <QString>
#include <optional>

#include "check/check_grid.h"

namespace tarvik::catalog {

// `catalogPath` names a feature class in a .gdb folder
// ("/data/city.gdb/roads" or "/data/city.gdb/Transport/roads"). The grid
// names the class by its name; Z and M are given when the class has them.
// Raises a Failure naming the path when it is no such feature class or its
// definition has no grid.
check::CheckGrid ReadFeatureClassGrid(const QString& catalogPath);

// The grid of the feature class `name` of an open OpenFileGDB dataset;
// nothing when its definition gives none.
std::optional<check::CheckGrid> GridOfFeatureClass(GDALDataset& dataset, const QString& name);

// Reads the grid of a definition's XML; nothing when it holds none.
std::optional<check::CheckGrid> GridOfDefinition(const QString& xml);

}  // namespace tarvik::catalog
