#pragma once

// The analysis of a session as one JSON object:
//   sources           text: the report's data sources
//   extent            {minX, minY, maxX, maxY}: the four boxes before the buffer
//   buffer            null, {"mode": "isotropic", "distance"} or
//                     {"mode": "anisotropic", "north", "east", "south", "west"}
//   bufferedExtent    {minX, minY, maxX, maxY}: the extent Apply analysed
//   accuracy, precision   numbers
//   domain            {minX, minY, maxX, maxY}: the domain bounds as shown
//   fits              boolean; warning: its text, or null when it fits
//   coordinateSystem  null, or {name, code (null when none), unit, angular,
//                     reprojectedFrom: [{name, code}] of the data read into it}
//   notes             the lines Apply adds under the coordinate system
//   gdalLayerOptions  the copied ogr2ogr options line
//   z, m              null, or {min, max} of every Z or M value the data store

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tarvik {
struct AnalysisFigures;
}

namespace tarvik::cli {

// `sources` names the data as the report's header does; `check` is added
// as "check" when given, and `layerOptions` replaces the analysis's own
// (those of an existing grid).
QByteArray AnalysisJson(const QString& sources, const AnalysisFigures& figures,
                        const std::optional<QJsonObject>& check = std::nullopt,
                        const std::optional<QString>& layerOptions = std::nullopt);

}  // namespace tarvik::cli
