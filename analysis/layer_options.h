#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "analysis_figures.h"
#include "value_ranges.h"

namespace tarvik {

// The ogr2ogr options with which the OpenFileGDB driver writes a feature
// class on the domain's grid, on one line: the origin, the scale (the
// precision's text) and a tolerance of ten accuracy steps, since GDAL
// otherwise keeps its own default tolerance whatever the scale; led by
// -t_srs when data were reprojected into the extent's system, so that
// ogr2ogr writes them in the system whose domain was planned. Data with Z
// or M values also get their own origin, scale and tolerance for each,
// since GDAL's defaults cannot encode a Z below -100000.
QString GdalLayerOptions(const AnalysisFigures& figures);

// The layer creation options of that line (every "-lco NAME=VALUE"), in its
// order, each value the same text as there.
struct LayerCreationOption {
    QString name;  // "XORIGIN"
    QString value;
};
std::vector<LayerCreationOption> GdalLayerCreationOptions(const AnalysisFigures& figures);

// The X and Y grid of an analysis: the origin on the accuracy's steps where
// the buffered extent allows, the precision as the scale and a tolerance of
// ten steps. Z and M are left to ValueRangeGrid.
StorageGrid PlanarGrid(const Bounds& bufferedExtent, const Bounds& domain, double accuracy,
                       double precision);

// The grid of a Z or M range (see ValueGrid).
ValueGrid ValueRangeGrid(const ValueRange& range);

// The domain's minimum moved down onto a whole multiple of the accuracy, so
// that a coordinate already on the accuracy's decimals is stored unchanged;
// nothing when the buffered extent [min, max] would then no longer fit the
// 2^31 units above it.
std::optional<double> OriginOnAccuracyGrid(double domainMin, double min, double max,
                                           double accuracy, double precision);

}  // namespace tarvik
