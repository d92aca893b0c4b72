#pragma once

// One line of an inventory and its two formats.
//   CSV (RFC 4180, CR LF): path,kind,format,geometry_type,features,
//     coordinate_system,code,min_x,min_y,max_x,max_y,min_z,max_z,min_m,max_m,
//     stored_min_x,stored_min_y,stored_max_x,stored_max_y,stored_extent_stale,
//     finest_accuracy,message; an empty field where a value is not known.
//   JSON: an array of {path, kind, format, geometryType, features,
//     coordinateSystem, code, extent {minX, minY, maxX, maxY}, z {min, max},
//     m {min, max}, storedExtent {minX, minY, maxX, maxY}, storedExtentStale,
//     finestAccuracy, message}, null where a value is not known.
// Names are written as the window shows them; numbers, never localised, in
// the shortest text that reads back as the same double ("1e-07", "500000.5").

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

#include "analysis/value_ranges.h"
#include "import/catalog/catalog.h"

namespace tarvik::cli {

// The geometry type of data that GDAL opens and that hold nothing to place.
inline constexpr QStringView kNoGeometry = u"no geometry";

struct InventoryRow {
    QString path;
    QString kind;          // as the details pane names it: "GeoPackage layer", ...
    QString format;        // GDAL's name of the format
    QString geometryType;  // a layer's, or kNoGeometry
    std::optional<long long> features;
    QString coordinateSystem;
    QString code;
    std::optional<catalog::Extent> extent;  // the true one, from the data
    ZmRanges ranges;
    std::optional<catalog::Extent> storedExtent;  // what the file's header keeps
    // The stored extent is off the true one by more than the finest accuracy.
    std::optional<bool> storedExtentStale;
    std::optional<double> finestAccuracy;  // nothing when none fits
    QString message;                       // why it could not be read

    bool read() const { return message.isEmpty(); }
};

// Whether a header's extent is off the true one by more than `accuracy` on
// any side; by anything at all when no accuracy fits.
bool StoredExtentIsStale(const catalog::Extent& stored, const catalog::Extent& actual,
                         std::optional<double> accuracy);

// The rows as bytes, to hand them from the process that read them to the
// one that prints them; DecodeRows gives back what EncodeRows was given.
QByteArray EncodeRows(const std::vector<InventoryRow>& rows);
std::vector<InventoryRow> DecodeRows(const QByteArray& bytes);

// An inventory's text in pieces, to be written as the rows come: start(),
// then rows() for each batch of rows in order, then end(). The pieces
// together are the whole inventory's text.
class InventoryText {
  public:
    explicit InventoryText(bool json) : json_(json) {}
    QByteArray start() const;
    QByteArray rows(const std::vector<InventoryRow>& rows);
    QByteArray end() const;

  private:
    bool json_;
    bool anyRow_ = false;
};

}  // namespace tarvik::cli
