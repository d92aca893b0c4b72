#pragma once

#include <QString>
#include <optional>

namespace tarvik {

struct AnalysisState;
struct ExtentCoordinateSystem;

// The ogr2ogr options with which the OpenFileGDB driver writes a feature
// class on the domain's grid, on one line: the origin, the scale (the
// precision's text) and a tolerance of ten accuracy steps, since GDAL
// otherwise keeps its own default tolerance whatever the scale; led by
// -t_srs when data were reprojected into the extent's system, so that
// ogr2ogr writes them in the system whose domain was planned. The state is
// the last Apply's: its buffered extent and accuracy; the texts are those of
// the domain's minimum X and Y and of the precision.
QString GdalLayerOptions(const AnalysisState& state, const ExtentCoordinateSystem& system,
                         const QString& minXDomain, const QString& minYDomain,
                         const QString& precision);

// The domain's minimum moved down onto a whole multiple of the accuracy, so
// that a coordinate already on the accuracy's decimals is stored unchanged;
// nothing when the buffered extent [min, max] would then no longer fit the
// 2^31 units above it.
std::optional<double> OriginOnAccuracyGrid(double domainMin, double min, double max,
                                           double accuracy, double precision);

}  // namespace tarvik
