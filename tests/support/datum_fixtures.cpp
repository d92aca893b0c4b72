/*
 * Builds three single-layer shapefiles through WriteWktLayer, two of them from the same polygon,
 * then replaces one's .prj with fixed text.
 */
#include "tests/support/datum_fixtures.h"

#include <QFile>

#include "tests/support/fixture_writing.h"

namespace tarvik::testing {

DatumFixtures MakeDatumFixtures(const QString& folder) {
    // Filled by position in the struct's declaration order; all three are QString, so a swap would
    // still compile.
    DatumFixtures fixtures{folder + QStringLiteral("/counties.shp"),
                           folder + QStringLiteral("/ny8.shp"),
                           folder + QStringLiteral("/tracts.shp")};
    WriteWktLayer("ESRI Shapefile", fixtures.counties, "EPSG:4267",
                  {EllipseWkt(-79.9, 35.2, 4.4, 1.35, 360), EllipseWkt(-76.2, 35.9, 0.8, 0.4, 90)});
    // One ring for both tract files, x from 370000.5 to 450000.5, so only their systems differ.
    const std::vector<std::string> tracts{EllipseWkt(410000.5, 4760000.25, 40000, 30000, 90)};
    WriteWktLayer("ESRI Shapefile", fixtures.utmTracts, "EPSG:32618", tracts);
    WriteWktLayer("ESRI Shapefile", fixtures.unknownDatumTracts, kUnknownDatumUtm18Prj, tracts);
    // GDAL writes the system back in its own words; the file keeps the
    // distributor's.
    QFile prj(folder + QStringLiteral("/ny8.prj"));
    // sizeof counts the literal's closing NUL, hence the minus one; a short write fails too.
    if (!prj.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        prj.write(kUnknownDatumUtm18Prj) != qint64(sizeof kUnknownDatumUtm18Prj - 1))
        FailFixture("write " + prj.fileName().toStdString());
    return fixtures;
}

}  // namespace tarvik::testing
