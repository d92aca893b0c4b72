#pragma once

// A shapefile's extent from every vertex its records store, found through
// the .shx offsets: the x and y of a record's points are contiguous doubles,
// read a block at a time on several threads, without building a geometry.
// The file header's box and each record's own box are written by whoever
// wrote the file and are not trusted. Every count, length and part start is
// checked against the file; a record GDAL might read another way makes the
// files Inconsistent, so that GDAL's own scan decides.

#include <gdal_priv.h>
#include <ogr_core.h>
#include <ogrsf_frmts.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace tarvik::catalog {

// The least and greatest of the Z or the M values the records store, each
// taken in the order GDAL's scan takes them: on a tie the value held stays.
struct MeasureBounds {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool any = false;
};

struct ShapefileRecords {
    enum class Outcome {
        Found,         // extent holds the records' vertices' bounds
        NoShapes,      // no records, or only null shapes and empty records
        NotFinite,     // record `feature`'s point is infinite
        Inconsistent,  // the files disagree with each other or with the format
        Cancelled,
    };
    Outcome outcome = Outcome::NoShapes;
    OGREnvelope extent;
    std::int64_t feature = -1;  // the record's index, as GDAL numbers features
    // When Found: the Z values of a Z type's records, and the M values of
    // records that store them.
    MeasureBounds z = {}, m = {};
};

// `share` gets the share of records read (0 to 1) now and then; false
// cancels. `dbf` may be empty; when not, a record marked deleted there makes
// the files Inconsistent, since GDAL would not show that feature.
ShapefileRecords ReadShapefileRecords(std::span<const std::uint8_t> shp,
                                      std::span<const std::uint8_t> shx,
                                      std::span<const std::uint8_t> dbf,
                                      const std::function<bool(double)>& share);

// The same from the files `<stem>.shp`, `.shx` and `.dbf` (either case of
// suffix), mapped into memory; Inconsistent when the .shp or .shx cannot be
// mapped.
ShapefileRecords ReadShapefileRecordFiles(const QString& shpPath,
                                          const std::function<bool(double)>& share);

// The .shp file GDAL reads `layer` from, or empty when it is not a plain file.
QString ShapefileOfLayer(GDALDataset& dataset, OGRLayer& layer);

// The same for a layer of a shapefile dataset; Inconsistent when GDAL does
// not read it from plain files.
ShapefileRecords ReadLayerShapefileRecords(GDALDataset& dataset, OGRLayer& layer,
                                           const std::function<bool(double)>& share);

// While one lives on a thread, ReadLayerShapefileRecords there reads each
// .shp once: a later call for the same file gets the answer of the first
// that ran to its end, without reading or reporting progress again. For one
// dataset read in several steps (its details, then its extent).
class ShapefileRecordsKept {
  public:
    ShapefileRecordsKept();
    ~ShapefileRecordsKept();
    ShapefileRecordsKept(const ShapefileRecordsKept&) = delete;
    ShapefileRecordsKept& operator=(const ShapefileRecordsKept&) = delete;

    // The innermost on this thread, or null.
    static ShapefileRecordsKept* current();
    const ShapefileRecords* find(const QString& shpPath) const;
    void keep(const QString& shpPath, const ShapefileRecords& records);

  private:
    std::vector<std::pair<QString, ShapefileRecords>> kept_;
    ShapefileRecordsKept* outer_;
};

// Every record with vertices, given whole to `visit` on the thread that
// read it, once it passed every check above: `worker` below `threads`, the
// record's index as GDAL numbers features, its content from the shape type
// on. Records are read in ranges, in order within a range, on up to
// `threads` threads (0: every usable CPU). `visit` returns false for a
// record it cannot take, which makes the files Inconsistent; so does
// anything else that does, after some records may have been visited.
using ShapefileRecordVisitor = std::function<bool(unsigned worker, std::int64_t feature,
                                                  std::span<const std::uint8_t> content)>;
ShapefileRecords VisitLayerShapefileRecords(GDALDataset& dataset, OGRLayer& layer, unsigned threads,
                                            const ShapefileRecordVisitor& visit,
                                            const std::function<bool(double)>& share);

}  // namespace tarvik::catalog
