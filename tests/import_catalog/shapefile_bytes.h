#pragma once

// Shapefiles written byte by byte, so that a test can store what no writer
// would: a record box that disagrees with its points, counts that disagree
// with the lengths, a stale index header.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace tarvik::testing {

using Vertices = std::vector<std::pair<double, double>>;

// A record box, minX minY maxX maxY; by default the bounds of the points.
struct Box {
    double minX, minY, maxX, maxY;
};

// The content of one record, after the record header. Z types get a Z
// section of zeros; `measures` adds an M section.
QByteArray NullRecord();
QByteArray PointRecord(std::int32_t type, double x, double y);
QByteArray MultiPointRecord(std::int32_t type, const Vertices& points, bool measures = false);
QByteArray PartsRecord(std::int32_t type, const std::vector<std::int32_t>& parts,
                       const Vertices& points, bool measures = false);
// A multipatch; `partTypes` as the format numbers them (0 a triangle strip,
// 1 a fan, 5 a ring).
QByteArray MultiPatchRecord(const std::vector<std::int32_t>& parts,
                            const std::vector<std::int32_t>& partTypes, const Vertices& points);
// `record` with its box replaced.
QByteArray WithBox(QByteArray record, Box box);

struct ShapefileBytes {
    QByteArray shp, shx, dbf;
};

// The three files of a shapefile of `type` holding `records`, the .dbf with
// one numeric field and the rows in `deleted` marked deleted.
ShapefileBytes MakeShapefile(std::int32_t type, const std::vector<QByteArray>& records,
                             const std::set<int>& deleted = {});

// Sets the length of record `index` in both its .shp header and its .shx
// entry, in bytes of content.
void SetRecordLength(ShapefileBytes& files, int index, std::int32_t bytes);

// Sets the .shx header's file length as if it indexed `records` records.
void SetIndexedRecords(ShapefileBytes& files, int records);

// Writes `<stem>.shp`, `.shx` and `.dbf` for the path of the .shp.
void WriteShapefile(const QString& shpPath, const ShapefileBytes& files);

}  // namespace tarvik::testing
