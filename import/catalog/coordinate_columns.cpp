/*
 * Turns one set of candidate column names into the driver's open options, a test for a geometry
 * field and the text of a thrown Failure, so what GDAL is told to look for and what the user is
 * told was looked for come from the same lists.
 */
#include "import/catalog/coordinate_columns.h"

#include <cpl_string.h>

#include <QStringList>
#include <algorithm>

#include "analysis/failure.h"

namespace tarvik::catalog {
namespace {

// The separator goes in only once something has been written: x and lon with a comma give "x,lon",
// and an empty list gives an empty string.
std::string Joined(std::initializer_list<const char*> names, const char* separator) {
    std::string joined;
    for (const char* name : names) {
        if (!joined.empty()) joined += separator;
        joined += name;
    }
    return joined;
}

QString Listed(std::initializer_list<const char*> names) {
    return QString::fromUtf8(Joined(names, ", "));
}

}  // namespace

std::vector<std::string> CoordinateOpenOptions(const CoordinateColumns& columns) {
    return {
        "X_POSSIBLE_NAMES=" + Joined(columns.x, ","),
        "Y_POSSIBLE_NAMES=" + Joined(columns.y, ","),
        "GEOM_POSSIBLE_NAMES=" + Joined(columns.geometry, ","),
    };
}

// EQUAL ignores case, so a field WKT matches a candidate wkt.
bool IsGeometryColumn(const CoordinateColumns& columns, const char* field) {
    return std::any_of(columns.geometry.begin(), columns.geometry.end(),
                       [&](const char* name) { return EQUAL(name, field); });
}

void RaiseNoCoordinateColumns(const QString& path, const CoordinateColumns& columns) {
    throw Failure(failure_number::kCannotRead,
                  QStringLiteral("%1 has no coordinate columns: looked for X in %2, for Y in %3 "
                                 "and for geometry as WKT in %4")
                      .arg(path, Listed(columns.x), Listed(columns.y), Listed(columns.geometry)));
}

}  // namespace tarvik::catalog
