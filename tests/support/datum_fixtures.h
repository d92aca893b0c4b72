#pragma once

// Shapefiles whose systems differ in their datums: counties in NAD27
// degrees, as North Carolina's are stored, and tracts in a UTM zone 18N whose
// .prj gives the WGS 84 ellipsoid and the datum "D_unknown", as New
// York's tracts are distributed.

#include <QString>

namespace tarvik::testing {

// The tracts' .prj, byte for byte.
inline constexpr char kUnknownDatumUtm18Prj[] =
    R"(PROJCS["WGS_1984_UTM_Zone_18N",GEOGCS["GCS_WGS_1984",DATUM["D_unknown",)"
    R"(SPHEROID["WGS84",6378137,298.257223563]],PRIMEM["Greenwich",0],)"
    R"(UNIT["Degree",0.017453292519943295]],PROJECTION["Transverse_Mercator"],)"
    R"(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",-75],)"
    R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],)"
    R"(PARAMETER["false_northing",0],UNIT["Meter",1]])";

struct DatumFixtures {
    QString counties;            // "counties.shp": NAD27 degrees in North Carolina
    QString unknownDatumTracts;  // "ny8.shp": the .prj above, in central New York
    QString utmTracts;           // "tracts.shp": the same tracts in EPSG:32618
};

// Builds them in `folder` with GDAL; throws std::runtime_error on failure.
DatumFixtures MakeDatumFixtures(const QString& folder);

}  // namespace tarvik::testing
