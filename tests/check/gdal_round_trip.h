#pragma once

// Features written with the real ogr2ogr onto a grid and read back with
// GDAL: the ground truth the check is compared with.

#include <ogrsf_frmts.h>

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/check_grid.h"

namespace tarvik::testing {

// A vertex with its Z and M (NaN where the geometry has none).
struct StoredVertex {
    double x, y, z, m;
    auto operator<=>(const StoredVertex&) const = default;
};

// Every vertex of a geometry, sorted; the writer reverses rings, so the
// order is not compared.
std::vector<StoredVertex> SortedVertices(const OGRGeometry& geometry);
// The same, snapped as the check predicts GDAL stores them.
std::vector<StoredVertex> PredictedVertices(const OGRGeometry& geometry,
                                            const check::CheckGrid& grid);
// Bit for bit, so that -0 and 0 or two NaNs are told apart as GDAL's doubles are.
bool SameBits(const std::vector<StoredVertex>& a, const std::vector<StoredVertex>& b);
std::string VerticesText(const std::vector<StoredVertex>& vertices);

struct Ogr2ogrResult {
    int exitCode = -1;
    std::string errors;
};

// ogr2ogr -f OpenFileGDB target source [layer] options..., given as
// separate arguments; `append` adds -append (and -update).
Ogr2ogrResult RunOgr2ogrWords(const QString& target, const QString& source, const QString& layer,
                              const QString& options, bool append = false);

struct DatasetDeleter {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetHolder = std::unique_ptr<GDALDataset, DatasetDeleter>;

DatasetHolder OpenVector(const QString& path, bool update = false);

// A GeoPackage layer holding `wkts`, one feature each: a GeoPackage keeps
// every double as it is, as does a shapefile (driver "ESRI Shapefile").
void WriteGeopackageLayer(const QString& path, const char* layer,
                          const std::vector<std::string>& wkts, const char* driverName = "GPKG");

}  // namespace tarvik::testing
