#pragma once

// A GeoPackage table's extent from the WKB of every geometry blob, read
// with SQLite itself in rowid ranges on several threads, each on its own
// read-only connection. Whatever it cannot read as GDAL would (a view, a
// table without rowid, a blob ReadGeometryBlob leaves to GDAL, a database
// SQLite will not open or that stays locked) makes the table Inconsistent,
// so that GDAL's own scan decides.

#include <cstdint>
#include <functional>
#include <string>

#include "import/geopackage/geometry_blob.h"

namespace tarvik::geopackage {

struct GeopackageBlobs {
    enum class Outcome {
        Found,         // bounds hold every blob's vertices
        NoGeometries,  // no rows, or only null and empty geometries
        NotFinite,     // the geometry of row `feature` has an infinite coordinate
        Inconsistent,  // not read: GDAL decides
        Cancelled,
    };
    Outcome outcome = Outcome::NoGeometries;
    BlobBounds bounds;
    std::int64_t feature = -1;  // the rowid, GDAL's feature id
};

struct GeopackageTable {
    std::string path;    // the database file's name, in the file system's bytes
    std::string table;   // as stored in the database
    std::string column;  // the geometry column
};

// `share` gets the share of rows read (0 to 1) now and then, on the calling
// thread; false cancels. `threads` 0: one per usable CPU.
GeopackageBlobs ReadGeopackageBlobs(const GeopackageTable& table,
                                    const std::function<bool(double)>& share, unsigned threads = 0);

}  // namespace tarvik::geopackage
