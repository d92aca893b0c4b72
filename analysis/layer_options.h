#pragma once

#include <QString>

namespace tarvik {

// The ogr2ogr layer creation options with which the OpenFileGDB driver
// writes a feature class on the domain's grid, from the texts of the domain's
// minimum X and Y and of the precision, on one line.
QString GdalLayerOptions(const QString& minXDomain, const QString& minYDomain,
                         const QString& precision);

}  // namespace tarvik
