#pragma once

// The analysis of a session as one JSON object (analysis.schema.json
// describes it for other programs):
//   sources           the catalog paths of the data read, without passwords;
//                     empty for a typed extent
//   extent            {minX, minY, maxX, maxY}: the four boxes before the buffer
//   buffer            null, {"mode": "isotropic", "distance"} or
//                     {"mode": "anisotropic", "north", "east", "south", "west"}
//   bufferedExtent    {minX, minY, maxX, maxY}: the extent Apply analysed
//   accuracy, precision   numbers
//   domain            {minX, minY, maxX, maxY}: the domain bounds as shown
//   fits              boolean; warning: its text, or null when it fits
//   coordinateSystem  null, or {name, code (null when none), unit, angular,
//                     wkt2, projjson (GDAL's texts, null when it cannot write them),
//                     reprojectedFrom: [{name, code}] of the data read into it,
//                     operations: [{name, accuracyMetres (null when PROJ knows
//                     none), ballpark, text}] PROJ ran to transform them}
//   notes             the lines Apply adds under the coordinate system
//   gdalLayerOptions  the copied ogr2ogr options line
//   gdalLayerOptionsByName  its -lco options as {NAME: value text}
//   z, m              null, or {min, max} of every Z or M value the data store
//   check             with --check: the figures of Check Data (see check_summary.h)

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <optional>

#include "analysis/analysis_figures.h"

namespace tarvik::cli {

// `sources` are the catalog paths read; `check` is added as "check" when
// given, and `optionFigures` give the layer options in place of the
// analysis's own (those of an existing grid).
QByteArray AnalysisJson(const QStringList& sources, const AnalysisFigures& figures,
                        const std::optional<QJsonObject>& check = std::nullopt,
                        const std::optional<AnalysisFigures>& optionFigures = std::nullopt);

}  // namespace tarvik::cli
