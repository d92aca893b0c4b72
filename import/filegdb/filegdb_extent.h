#pragma once

// A file geodatabase feature class's extent from every vertex its
// .gdbtable stores, found through the .gdbtablx offsets, on all cores and
// without building a geometry: the integers on the stored grid are decoded,
// their least and greatest kept, and only those converted, as GDAL
// converts each vertex. The box in the field description is the writer's
// claim and not read; so are its Z and M ranges, which come from the rows'
// z and m integers as the extent does. A table in another version, a
// curve, a multipatch, a Z or M value on no grid, a lying count or offset, a row GDAL would refuse
// or read with a warning makes the table Inconsistent, so that GDAL's own scan decides; so does an
// extent that is not finite, which that scan reports with its feature.

#include <gdal_priv.h>
#include <ogr_core.h>
#include <ogrsf_frmts.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tarvik::catalog {

struct FileGdbValueRange {
    double min = 0;
    double max = 0;
};

struct FileGdbTableExtent {
    enum class Outcome {
        Found,         // extent holds the bounds of the rows' vertices
        NoShapes,      // no rows, or only null and empty geometries
        Inconsistent,  // left to GDAL
        Cancelled,
    };
    Outcome outcome = Outcome::NoShapes;
    OGREnvelope extent;
    // When Found: of the rows that store Z values, and M values.
    std::optional<FileGdbValueRange> z = {};
    std::optional<FileGdbValueRange> m = {};
};

// `share` gets the share of rows read (0 to 1) now and then; false cancels.
FileGdbTableExtent ReadFileGdbTable(std::span<const std::uint8_t> table,
                                    std::span<const std::uint8_t> tablx,
                                    const std::function<bool(double)>& share);

// The same from the file `gdbtable` and the .gdbtablx beside it, read where
// they lie; Inconsistent when either is not a regular file.
FileGdbTableExtent ReadFileGdbTableFiles(const QString& gdbtable,
                                         const std::function<bool(double)>& share);

// The same for a layer of a file geodatabase GDAL opened from a local
// folder: its table found by name in the folder's catalog table.
FileGdbTableExtent ReadLayerFileGdbTable(GDALDataset& dataset, OGRLayer& layer,
                                         const std::function<bool(double)>& share);

}  // namespace tarvik::catalog
