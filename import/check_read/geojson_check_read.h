#pragma once

// Check Data on a GeoJSON FeatureCollection read by our own reader on all
// cores, for files whose features GDAL's driver would read one thread at a
// time: the same geometries, the same feature ids and so the same figures.

#include <QString>

#include "check/check_summary.h"
#include "import/catalog/progress_pacer.h"

namespace tarvik::catalog {

enum class GeoJsonCheck {
    Checked,     // every feature added to the tally
    Cancelled,   // nothing added
    LeftToGdal,  // nothing added: GDAL's driver is to read the file
};

// `path` is a GeoJSON file on disk, checked in its own system; its features
// are tallied under `label` with the ids GDAL gives them: their number from
// 0 in the array, or their own whole-number ids (the feature's "id" or its
// properties' "id") where these count up by one from the first feature's.
// What the reader cannot judge as GDAL would is left to GDAL: anything the
// extent reader leaves to it, a file that is not one FeatureCollection,
// ids of any other kind (GDAL then renumbers some of them, feature by
// feature) and geometries that are not plain JSON.
GeoJsonCheck CheckGeoJsonFile(const QString& path, const QString& label,
                              const check::CheckGrid& grid, int worstCount, ProgressPacer& pacer,
                              check::CheckTally& tally);

}  // namespace tarvik::catalog
