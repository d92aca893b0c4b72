#pragma once

// GeoPackages written by GDAL, their blobs rewritten with SQLite, and
// GDAL's own scan of a layer, against which the blob reader is held.

#include <ogr_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/value_ranges.h"

namespace tarvik::testing {

using Blob = std::vector<std::uint8_t>;

struct GpkgLayer {
    std::string name;
    std::vector<std::string> wkts;  // one feature each; "": a feature without geometry
    OGRwkbGeometryType type = wkbUnknown;
};

// Writes the layers with GDAL's GeoPackage driver into a new file at `path`.
// Feature ids count from 1 in each layer. Throws when GDAL fails.
void WriteGeopackage(const std::string& path, const std::vector<GpkgLayer>& layers);

// Runs `sql` on the file with SQLite; throws with its message on failure.
void RunSql(const std::string& path, const std::string& sql);
// Puts `blob` in the geometry column "geom" of row `fid` of `table`.
void PutBlob(const std::string& path, const std::string& table, std::int64_t fid, const Blob& blob);

// A GeoPackage geometry blob of the geometry `wkt`, its WKB in `order` and
// `variant`, its header little-endian with `envelope` (minX, maxX, minY,
// maxY, as stored) when given.
Blob MakeBlob(const std::string& wkt, OGRwkbByteOrder order = wkbNDR,
              OGRwkbVariant variant = wkbVariantIso,
              std::optional<std::vector<double>> envelope = std::nullopt);
// The length of MakeBlob's header with and without an envelope.
inline constexpr std::size_t kBlobHeader = 8;
inline constexpr std::size_t kBlobHeaderWithEnvelope = 8 + 32;

// What GDAL reads from a layer, as the catalog's own scan takes it: every
// geometry's envelope and its Z and M values; Failed when GDAL reports a
// failure on a feature or a geometry's bounds are not finite.
struct GdalScan {
    enum class Outcome { Found, NoGeometries, Failed };
    Outcome outcome = Outcome::NoGeometries;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    ZmRanges ranges;
};
GdalScan ScanWithGdal(const std::string& path, const std::string& layer);

}  // namespace tarvik::testing
