#pragma once

// The catalog's functions for a database's catalog path (see database.h).

#include <QString>
#include <optional>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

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

}  // namespace tarvik::catalog
