#pragma once

// The catalog's functions for a database's catalog path (see database.h).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "import/catalog/catalog.h"

class OGRSpatialReference;

namespace tarvik::catalog {

class PgConnection;

// The place: services and the connections opened in this run; a connection:
// its schemas with spatial tables; a schema: one item per geometry or
// geography column of its tables and views.
std::vector<Entry> ListDatabase(const QString& catalogPath);

// Anything but a table is opened, by its text alone.
bool IsBrowsableDatabasePath(const QString& catalogPath);

Details ReadDatabaseDetails(const QString& catalogPath);

// A table, a schema or a whole connection: a dataset, by its text alone.
Pick IdentifyDatabasePath(const QString& catalogPath);

// ST_Extent over every row, on the server, of the table or of every spatial
// table in the schema or the connection; tables in another system than the
// planned one are transformed there, vertex by vertex.
std::optional<DatasetExtent> ReadDatabaseExtent(const QString& catalogPath,
                                                const Progress& progress,
                                                const std::optional<CoordinateSystem>& planIn);

// Every row's geometry, as WKB, of the table or of every spatial table in
// the schema or the connection, a column at a time; a geography is read as
// its geometry cast, as Import reads it. The rows come through a cursor
// in batches, so a large table takes no more memory than a small one.
class DatabaseGeometries {
  public:
    struct Column {
        QString label;  // its catalog path, without credentials
        int srid = 0;   // the column's, else its first row's
    };

    // Raises as ReadDatabaseExtent; nothing when `progress` cancelled.
    static std::unique_ptr<DatabaseGeometries> Open(const QString& catalogPath,
                                                    const Progress& progress);
    ~DatabaseGeometries();

    const std::vector<Column>& columns() const { return columns_; }
    // The system of an SRID in the server's spatial_ref_sys; nothing when
    // it has none there.
    const OGRSpatialReference* system(int srid);
    struct Fetched {
        // The table's own key when it has one integer column as its primary
        // key, as GDAL numbers its features; else nothing.
        std::optional<std::int64_t> key;
        QByteArray wkb;  // empty for NULL
    };
    // Starts reading the column's rows; false when cancelled.
    bool start(std::size_t column, const Progress& progress);
    // The next rows; none once the column is read, nothing when cancelled.
    std::optional<std::vector<Fetched>> fetch(const Progress& progress);

  private:
    struct Read;
    explicit DatabaseGeometries(std::unique_ptr<Read> read);
    std::unique_ptr<Read> read_;
    std::vector<Column> columns_;
};

}  // namespace tarvik::catalog
