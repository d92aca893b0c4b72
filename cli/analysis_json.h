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
//                     reprojectedFrom: [{name, code}] of the data read into it,
//                     operations: [{name, accuracyMetres (null when PROJ knows
//                     none), ballpark, text}] PROJ ran to transform them}
//   notes             the lines Apply adds under the coordinate system
//   gdalLayerOptions  the copied ogr2ogr options line
//   z, m              null, or {min, max} of every Z or M value the data store

#include <QByteArray>
#include <QString>

namespace tarvik {
struct AnalysisFigures;
}

namespace tarvik::cli {

// `sources` names the data as the report's header does.
QByteArray AnalysisJson(const QString& sources, const AnalysisFigures& figures);

}  // namespace tarvik::cli
