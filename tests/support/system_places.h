#pragma once

// Datasets whose coordinate system is a PROJ string, kept in each of the
// places a file holds one: a raster's .aux.xml, a VRT's <SRS>, a GML
// geometry's srsName, a CSV's .prj and a GeoJSON file's "crs" name. Every
// one spans X 1..3, Y 2..4, so that a system's effect on it shows.

#include <QString>

namespace tarvik::testing {

enum class SystemPlace { RasterAuxXml, VrtSrs, GmlSrsName, CsvPrj, GeoJsonCrsName };

struct SystemPlaceCase {
    const char* name;
    SystemPlace place;
};

inline constexpr SystemPlaceCase kSystemPlaces[] = {
    {"RasterAuxXml", SystemPlace::RasterAuxXml},
    {"VrtSrs", SystemPlace::VrtSrs},
    {"GmlSrsName", SystemPlace::GmlSrsName},
    {"CsvPrj", SystemPlace::CsvPrj},
    {"GeoJsonCrsName", SystemPlace::GeoJsonCrsName}};

// Writes the dataset, named after the place, in `folder` (with the files it
// needs beside it) and returns its path. `projString` goes into XML and JSON
// as it is: no quotes, no ampersands.
QString WriteDatasetInSystem(SystemPlace place, const QString& folder, const QString& projString);

// Writes an NTv2 grid over longitudes and latitudes -10..10 that shifts
// every latitude by `latitudeShift` degrees.
void WriteLatitudeShiftGrid(const QString& path, double latitudeShift);

}  // namespace tarvik::testing
