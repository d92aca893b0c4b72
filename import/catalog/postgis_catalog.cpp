// Listing, details and extents of PostGIS tables, read on the server.

#include "import/catalog/postgis_catalog.h"

#include <ogr_core.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <map>
#include <memory>

#include "analysis/failure.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/geometry_item_type.h"
#include "import/catalog/progress_pacer.h"
#include "import/catalog/spatial_reference.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/postgis/database.h"
#include "import/postgis/postgis_connection.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

// Geography columns too: their extent is that of their geometry cast.
constexpr char kColumnsSql[] =
    "SELECT f_table_schema, f_table_name, f_geometry_column, type, srid"
    " FROM geometry_columns"
    " WHERE ($1 = '' OR f_table_schema = $1) AND ($2 = '' OR f_table_name = $2)"
    " UNION ALL "
    "SELECT f_table_schema, f_table_name, f_geography_column, type, srid"
    " FROM geography_columns"
    " WHERE ($1 = '' OR f_table_schema = $1) AND ($2 = '' OR f_table_name = $2)"
    " ORDER BY 1, 2, 3";

// Details read a table's true extent only while it is quick; Select reads it
// whatever it takes.
constexpr char kDetailsExtentTimeout[] = "SET statement_timeout = 3000";

// One row of kColumnsSql. SpatialColumns fills it by position, so the fields and the SELECT list
// must keep the same order.
struct SpatialColumn {
    QString schema;
    QString table;
    QString column;
    QString type;  // "MULTIPOLYGON", "GEOMETRY", ...
    int srid = 0;
};

QString Text(const Row& row, std::size_t column) { return row.at(column).value_or(QString()); }

// True for the root above the connections, which names no server; the functions that connect rule
// it out first.
bool IsPlace(const DatabasePath& parts) {
    return parts.connection.compare(DatabasesPath(), Qt::CaseInsensitive) == 0;
}

// Without a Progress nothing cancels, so there is always a connection.
std::unique_ptr<PgConnection> Connect(const QString& catalogPath, const Progress& progress = {}) {
    return PgConnection::Open(SplitDatabasePath(catalogPath).connection, progress, catalogPath);
}

// Has to run before geometry_columns is queried: that view comes with the extension, and without
// it the server would only complain about an unknown relation.
void RequirePostgis(PgConnection& connection, const QString& label) {
    const std::vector<Row> rows = connection.query(
        "SELECT extversion FROM pg_extension WHERE extname = 'postgis'", {}, label);
    if (rows.empty())
        RaiseCannotRead(label,
                        u"the database has no PostGIS (the extension postgis is not "
                        u"installed in it)"_s);
}

std::vector<SpatialColumn> SpatialColumns(PgConnection& connection, const DatabasePath& parts,
                                          const QString& label) {
    std::vector<SpatialColumn> columns;
    // Schema and table are filtered on the server, the column here. The rows arrive sorted by
    // schema, table and column, which ListDatabase needs to group schemas and ReadDatabaseDetails
    // to pick a table's first column.
    for (const Row& row : connection.query(kColumnsSql, {parts.schema, parts.table}, label)) {
        SpatialColumn column{Text(row, 0), Text(row, 1), Text(row, 2), Text(row, 3),
                             Text(row, 4).toInt()};
        if (parts.column.isEmpty() || column.column == parts.column)
            columns.push_back(std::move(column));
    }
    return columns;
}

// The column itself is in the list and counts as one, so more than 1 means the list holds another
// column of the same table.
bool SeveralColumns(const std::vector<SpatialColumn>& columns, const SpatialColumn& column) {
    return std::count_if(columns.begin(), columns.end(), [&](const SpatialColumn& other) {
               return other.schema == column.schema && other.table == column.table;
           }) > 1;
}

// "roads", or "roads(geom)" for one of a table's several geometry columns.
QString ItemName(const std::vector<SpatialColumn>& columns, const SpatialColumn& column) {
    return SeveralColumns(columns, column) ? u"%1(%2)"_s.arg(column.table, column.column)
                                           : column.table;
}

// For the connection PG:service=gis this gives "PG:service=gis|public.roads", or
// "PG:service=gis|public.roads(geom)" when roads has several columns in the list. The connection
// part is kept as given, credentials included, so a path meant for display goes through
// WithoutCredentials first.
QString ColumnPath(const DatabasePath& parts, const std::vector<SpatialColumn>& columns,
                   const SpatialColumn& column) {
    return u"%1|%2.%3"_s.arg(parts.connection, column.schema, ItemName(columns, column));
}

// geometry_columns' type ("MULTIPOLYGON", "POINTM", "GEOMETRY") as GDAL
// reads the same name in WKT; the measure or height suffix aside.
OGRwkbGeometryType GeometryType(const QString& type) {
    // Failed parses are expected below: GEOMETRY, for one, names no concrete type and ends as
    // wkbUnknown.
    const GdalErrorCapture quiet;
    // The first spelling GDAL can parse wins. ZM stands before M and Z so that POINTZM is cut to
    // POINT in one step; cutting M first would leave POINTZ.
    for (const QString& suffix : {u""_s, u"ZM"_s, u"M"_s, u"Z"_s}) {
        if (!type.endsWith(suffix, Qt::CaseInsensitive)) continue;
        const QByteArray wkt = type.chopped(suffix.size()).toLatin1() + " EMPTY";
        OGRGeometry* geometry = nullptr;
        if (OGRGeometryFactory::createFromWkt(wkt.constData(), nullptr, &geometry) != OGRERR_NONE ||
            geometry == nullptr)
            continue;
        // createFromWkt passes ownership to the caller. The geometry is needed just for its type,
        // and flattening removes any Z or M flag from that.
        const std::unique_ptr<OGRGeometry> owned(geometry);
        return wkbFlatten(owned->getGeometryType());
    }
    return wkbUnknown;
}

// The systems of the server's spatial_ref_sys, each looked up once.
class ServerSystems {
  public:
    // Only a reference to the connection is kept, so the connection must outlive this object.
    ServerSystems(PgConnection& connection, QString label)
        : connection_(connection), label_(std::move(label)) {}

    // The cache owns the result, which stays valid as long as this object lives. Null means no
    // declared system (0 or below), an SRID the server does not list, or a definition GDAL cannot
    // read.
    const OGRSpatialReference* find(int srid) {
        if (srid <= 0) return nullptr;
        // try_emplace stores a null pointer first and reports whether the key was new. A lookup
        // that finds nothing leaves that null in place, so an unknown SRID shared by ten columns
        // costs one query, not ten.
        auto [found, added] = systems_.try_emplace(srid);
        if (added) found->second = lookUp(srid);
        return found->second.get();
    }

  private:
    std::unique_ptr<OGRSpatialReference> lookUp(int srid) {
        const std::vector<Row> rows = connection_.query(
            "SELECT auth_name, auth_srid, srtext FROM spatial_ref_sys WHERE srid = $1",
            {QString::number(srid)}, label_);
        if (rows.empty()) return nullptr;
        const GdalErrorCapture quiet;
        auto reference = std::make_unique<OGRSpatialReference>();
        // PostGIS stores x before y, longitude before latitude. Without this setting GDAL would
        // follow the authority's axis order, which for EPSG:4326 puts latitude first.
        reference->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        const bool epsg = Text(rows.front(), 0).compare(u"EPSG"_s, Qt::CaseInsensitive) == 0;
        // GDAL's own definition of an EPSG code is preferred. The server's WKT serves other
        // authorities and codes that GDAL does not know.
        if (epsg && reference->importFromEPSG(Text(rows.front(), 1).toInt()) == OGRERR_NONE)
            return reference;
        if (reference->importFromWkt(Text(rows.front(), 2).toUtf8().constData()) == OGRERR_NONE)
            return reference;
        return nullptr;
    }

    PgConnection& connection_;
    QString label_;
    std::map<int, std::unique_ptr<OGRSpatialReference>> systems_;
};

// The two SRIDs differ exactly when the rows mix systems. Without geometries both aggregates are
// NULL and read as 0, so an empty table never counts as mixed.
struct ColumnExtent {
    std::optional<Extent> extent;  // nothing for a table without rows
    int lowestSrid = 0;
    int highestSrid = 0;
};

// ST_Extent over every row, with the systems the rows are in; `transformTo`
// (PROJ's text of a system) has each geometry transformed first.
std::optional<ColumnExtent> QueryExtent(PgConnection& connection, const SpatialColumn& column,
                                        const QString& label, const QString& transformTo,
                                        const Progress& progress) {
    // Identifiers cannot be bound as parameters, so the connection quotes them into the text; the
    // target system is a value and is bound as $1.
    const QByteArray table =
        connection.identifier(column.schema) + '.' + connection.identifier(column.table);
    // Each geometry is transformed before the box is taken, because straight edges can bend under
    // a projection and the transformed corners of a finished box could miss part of the data. The
    // SRIDs are still taken from the untransformed g, so they report the source systems.
    const QByteArray geometry = transformTo.isEmpty() ? "g" : "ST_Transform(g, $1::text)";
    const QByteArray sql =
        "SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e), lo, hi FROM (SELECT ST_Extent(" +
        geometry + ") AS e, min(ST_SRID(g)) AS lo, max(ST_SRID(g)) AS hi FROM (SELECT " +
        connection.identifier(column.column) + "::geometry AS g FROM " + table + ") AS r) AS s";
    // The parameter list must match the SQL: the server rejects a bound value when the text has no
    // $1.
    const std::optional<std::vector<Row>> rows = connection.query(
        sql, transformTo.isEmpty() ? QStringList() : QStringList{transformTo}, label, progress);
    // Nothing at all means the query was cancelled; a ColumnExtent without an extent means it ran
    // and found no coordinates.
    if (!rows) return std::nullopt;
    ColumnExtent read;
    if (rows->empty()) return read;
    const Row& row = rows->front();
    read.lowestSrid = Text(row, 4).toInt();
    read.highestSrid = Text(row, 5).toInt();
    // ST_Extent is NULL when there are no rows or just null or empty geometries. Converting that
    // would give a false extent at 0, 0.
    if (row.at(0))
        read.extent = Extent{Text(row, 0).toDouble(), Text(row, 1).toDouble(),
                             Text(row, 2).toDouble(), Text(row, 3).toDouble()};
    return read;
}

// How PostGIS is told the planned system: its code when it has one.
QString ProjText(const CoordinateSystem& system) {
    return system.authority.isEmpty() ? system.key : system.authority;
}

void RaiseMixedSystems(const QString& label, const SpatialColumn& column,
                       const ColumnExtent& read) {
    RaiseCannotRead(label,
                    u"its column %1 holds geometries in more than one coordinate system "
                    u"(SRID %2 to %3)"_s.arg(column.column)
                        .arg(read.lowestSrid)
                        .arg(read.highestSrid));
}

// geometry_columns leaves out what the role may not read and what is not
// there: the server says which when asked for the table itself.
[[noreturn]] void RaiseNoTable(PgConnection& connection, const DatabasePath& parts,
                               const QString& label) {
    // LIMIT 0 brings no rows, yet the server still checks that the table exists and that the role
    // may read it, and a refusal surfaces as this query's error. The message below is reached when
    // the table itself is readable.
    connection.query("SELECT * FROM " + connection.identifier(parts.schema) + '.' +
                         connection.identifier(parts.table) + " LIMIT 0",
                     {}, label);
    RaiseCannotRead(label, parts.column.isEmpty()
                               ? u"it has no geometry or geography column"_s
                               : u"it has no geometry or geography column %1"_s.arg(parts.column));
}

// The values are positional and must follow the order of Entry's fields. The fifth is true for
// connections and schemas and false for layers.
Entry DatabaseEntry(const QString& name, const QString& path, EntryKind kind, ItemType type) {
    return {name, path, kind, type, kind != EntryKind::Layer, std::nullopt, FileTime()};
}

}  // namespace

// Each depth of path lists the next: the root gives services and opened connections, a connection
// its schemas, a schema one layer per geometry or geography column. A path that names a table
// gives an empty list.
std::vector<Entry> ListDatabase(const QString& catalogPath) {
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    std::vector<Entry> entries;
    if (IsPlace(parts)) {
        // A service named gis gets the path "PG:service=gis", while an opened connection is its
        // own path. Nothing is contacted for this list, and it keeps the order the two sources
        // give.
        for (const QString& service : ServiceNames())
            entries.push_back(DatabaseEntry(service, u"PG:service="_s + service,
                                            EntryKind::Container, ItemType::OtherContainer));
        for (const QString& opened : OpenedConnections())
            entries.push_back(
                DatabaseEntry(opened, opened, EntryKind::Container, ItemType::OtherContainer));
        return entries;
    }
    const QString label = WithoutCredentials(catalogPath);
    const std::unique_ptr<PgConnection> connection = Connect(catalogPath);
    RequirePostgis(*connection, label);
    const std::vector<SpatialColumn> columns = SpatialColumns(*connection, parts, label);
    if (parts.schema.isEmpty()) {
        // Equal schemas are adjacent because the query sorts by schema, so comparing with the last
        // one is enough: a, a, b lists a and b.
        QString previous;
        for (const SpatialColumn& column : columns) {
            if (column.schema == previous) continue;
            previous = column.schema;
            entries.push_back(DatabaseEntry(column.schema, parts.connection + u'|' + column.schema,
                                            EntryKind::FeatureDataset, ItemType::Schema));
        }
    } else if (parts.table.isEmpty()) {
        for (const SpatialColumn& column : columns) {
            entries.push_back(DatabaseEntry(ItemName(columns, column),
                                            ColumnPath(parts, columns, column), EntryKind::Layer,
                                            GeometryItemType(GeometryType(column.type))));
        }
    }
    SortByName(entries.begin(), entries.end());
    return entries;
}

// Tables are the leaves of the tree, so a path can be opened further as long as it names none.
bool IsBrowsableDatabasePath(const QString& catalogPath) {
    return SplitDatabasePath(catalogPath).table.isEmpty();
}

Pick IdentifyDatabasePath(const QString& catalogPath) {
    Pick pick;
    // What Import and Add show and keep in the sources.
    pick.catalogText = WithoutCredentials(catalogPath);
    if (!IsPlace(SplitDatabasePath(catalogPath))) pick.kind = PickKind::Dataset;
    return pick;
}

// Fills in as much as the path's depth allows and returns early for the root, a database and a
// schema. A table goes on to its relation, its system and, if the server is quick enough, its
// extent.
Details ReadDatabaseDetails(const QString& catalogPath) {
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    Details details;
    if (IsPlace(parts)) {
        details.kind = u"Databases"_s;
        return details;
    }
    const QString label = WithoutCredentials(catalogPath);
    const std::unique_ptr<PgConnection> connection = Connect(catalogPath);
    if (parts.schema.isEmpty()) {
        // RequirePostgis is not called at this depth, so a database without the extension can
        // still be described: the subselect is then NULL and reads as empty. A SELECT without FROM
        // returns one row, which makes front() valid.
        const std::vector<Row> rows = connection->query(
            "SELECT current_setting('server_version'),"
            " (SELECT extversion FROM pg_extension WHERE extname = 'postgis')",
            {}, label);
        details.kind = u"PostgreSQL database"_s;
        const QString postgis = Text(rows.front(), 1);
        details.format = u"PostgreSQL %1, %2"_s.arg(
            Text(rows.front(), 0),
            postgis.isEmpty() ? u"without PostGIS"_s : u"PostGIS "_s + postgis);
        return details;
    }
    RequirePostgis(*connection, label);
    details.format = u"PostgreSQL"_s;
    if (parts.table.isEmpty()) {
        details.kind = u"Schema"_s;
        return details;
    }
    const std::vector<SpatialColumn> columns = SpatialColumns(*connection, parts, label);
    if (columns.empty()) RaiseNoTable(*connection, parts, label);
    // When the path names no column, a table with several is described by the first in name order.
    const SpatialColumn& column = columns.front();
    const QString table = QString::fromUtf8(connection->identifier(column.schema) + '.' +
                                            connection->identifier(column.table));
    // to_regclass takes the quoted name and gives NULL instead of an error when it does not
    // resolve. No row matches then, and the kind falls back to a table without a count.
    const std::vector<Row> relation = connection->query(
        "SELECT relkind, reltuples::bigint FROM pg_class WHERE oid = to_regclass($1)", {table},
        label);
    const QString relkind = relation.empty() ? QString() : Text(relation.front(), 0);
    // Plain and materialized views (v and m) are told apart from the rest; partitioned and foreign
    // tables count as tables. The row estimate below is given for ordinary tables (r) alone.
    details.kind = relkind == u"v"_s || relkind == u"m"_s ? u"PostGIS view"_s : u"PostGIS table"_s;
    details.geometryType = QString::fromUtf8(OGRGeometryTypeToName(GeometryType(column.type)));
    // An estimate: -1 until the table is first analysed.
    if (!relation.empty() && Text(relation.front(), 1).toLongLong() >= 0 && relkind == u"r"_s)
        details.featureCount = Text(relation.front(), 1).toLongLong();
    ServerSystems systems(*connection, label);
    if (const std::optional<CoordinateSystem> system =
            DescribeSpatialReference(systems.find(column.srid))) {
        details.coordinateSystem = system->name;
        details.coordinateSystemCode = system->authority;
        details.coordinateSystemUnit = system->unit;
    }
    // Set this late so that the limit of 3000 ms applies to the extent and not to the catalog
    // queries above.
    connection->query(kDetailsExtentTimeout, {}, label);
    try {
        const std::optional<ColumnExtent> read = QueryExtent(*connection, column, label, {}, {});
        if (read && read->lowestSrid != read->highestSrid) RaiseMixedSystems(label, column, *read);
        if (read) details.extent = read->extent;
    } catch (const Failure& failure) {
        // A timeout leaves the extent unset and keeps the other details. Other failures, mixed
        // systems among them, go on to the caller.
        if (!failure.description().contains(u"statement timeout"_s)) throw;
    }
    return details;
}

// Joins the extents of the columns under the path into one box in a single system: planIn if
// given, else the first column system that can be looked up. Columns in another system are
// transformed on the server. Returns nullopt when cancelled and raises when there is nothing to
// measure.
std::optional<DatasetExtent> ReadDatabaseExtent(const QString& catalogPath,
                                                const Progress& progress,
                                                const std::optional<CoordinateSystem>& planIn) {
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    const QString label = WithoutCredentials(catalogPath);
    if (IsPlace(parts)) RaiseCannotRead(label, u"pick a connection, a schema or a table"_s);
    // Checked before connecting, so a system GDAL cannot read fails without waiting for the
    // server.
    const std::optional<OGRSpatialReference> targetReference =
        planIn ? SpatialReferenceFromKey(planIn->key) : std::nullopt;
    if (planIn && !targetReference)
        RaiseCannotRead(label, u"GDAL cannot read the coordinate system %1"_s.arg(
                                   CoordinateSystemName(*planIn)));

    const std::unique_ptr<PgConnection> connection = Connect(catalogPath, progress);
    if (!connection) return std::nullopt;
    RequirePostgis(*connection, label);
    const std::vector<SpatialColumn> columns = SpatialColumns(*connection, parts, label);
    if (columns.empty() && !parts.table.isEmpty()) RaiseNoTable(*connection, parts, label);
    if (columns.empty()) RaiseExceptionOnDataset();

    ServerSystems systems(*connection, label);
    const OGRSpatialReference* planned = targetReference ? &*targetReference : nullptr;
    // Skipped when a system was planned. Otherwise columns without a usable SRID are passed over:
    // with SRIDs 0, 25832 and 4326 the plan becomes 25832. If none is usable, planned stays null
    // and nothing is transformed.
    for (std::size_t i = 0; planned == nullptr && i < columns.size(); ++i)
        planned = systems.find(columns[i].srid);
    const std::optional<CoordinateSystem> plannedSystem =
        planIn ? planIn : DescribeSpatialReference(planned);

    ProgressPacer pacer(progress, int(columns.size()));
    // The fraction the query reports is dropped, and the pacer's answer is handed back so that a
    // cancel reaches the running query.
    const Progress paced = [&pacer](double) { return pacer.report(-1); };
    std::optional<Extent> whole;
    std::vector<CoordinateSystem> reprojectedFrom;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        pacer.beginPart(int(i));
        const SpatialColumn& column = columns[i];
        // Errors name the column being read, not the whole database or schema that was picked.
        const QString member = WithoutCredentials(ColumnPath(parts, columns, column));
        // Both systems must be known, since ST_Transform cannot start from an undeclared one;
        // equal systems are left alone to spare the work.
        const auto needsTransform = [&](const OGRSpatialReference* reference) {
            return reference != nullptr && planned != nullptr &&
                   !SameSpatialReference(*reference, *planned);
        };
        const OGRSpatialReference* reference = systems.find(column.srid);
        bool transformed = needsTransform(reference);
        const QString proj = plannedSystem ? ProjText(*plannedSystem) : QString();
        std::optional<ColumnExtent> read =
            QueryExtent(*connection, column, member, transformed ? proj : QString(), paced);
        if (!read) return std::nullopt;
        // Must come before lowestSrid is used below, which stands for the column only when it
        // equals highestSrid.
        if (read->lowestSrid != read->highestSrid) RaiseMixedSystems(member, column, *read);
        // A column declared without a system still has its rows' one system.
        if (column.srid <= 0 && read->extent) {
            // The rows' SRID is known only after the first read, so such a column may be read
            // twice: once as stored, and again transformed if its system differs from the plan.
            reference = systems.find(read->lowestSrid);
            if (needsTransform(reference)) {
                transformed = true;
                read = QueryExtent(*connection, column, member, proj, paced);
                if (!read) return std::nullopt;
            }
        }
        if (transformed) {
            // Two columns that share a source system add it once.
            const std::optional<CoordinateSystem> from = DescribeSpatialReference(reference);
            if (from && std::find(reprojectedFrom.begin(), reprojectedFrom.end(), *from) ==
                            reprojectedFrom.end())
                reprojectedFrom.push_back(*from);
        }
        // A column without coordinates must not take part in the union.
        if (!read->extent) continue;
        const Extent& e = *read->extent;
        // The first extent is taken as it is, later ones widen it: 0, 0, 10, 10 joined with 5, -5,
        // 20, 8 gives 0, -5, 20, 10.
        whole = whole ? Extent{std::min(whole->minX, e.minX), std::min(whole->minY, e.minY),
                               std::max(whole->maxX, e.maxX), std::max(whole->maxY, e.maxY)}
                      : e;
    }
    if (!whole) RaiseNoFeatures(label);
    return DatasetExtent{*whole, plannedSystem, reprojectedFrom};
}

}  // namespace tarvik::catalog

namespace tarvik::catalog {
namespace {

// Rows a fetch brings: enough that the round trips cost little, few enough
// that a batch's memory does not matter.
constexpr int kRowsPerFetch = 4096;
// One name serves each column in turn, which works because start ends the previous transaction,
// and its cursor, before declaring the next.
constexpr char kCursor[] = "tarvik_check";

}  // namespace

// State shared by start and fetch. The systems refer to the connection, so it is declared first
// and destroyed last; both are held by pointer, so moving a Read leaves that reference valid.
struct DatabaseGeometries::Read {
    std::unique_ptr<PgConnection> connection;
    std::vector<SpatialColumn> columns;
    std::unique_ptr<ServerSystems> systems;
    QString label;       // of the column being read
    bool keyed = false;  // whether its rows come with their table's key
    bool inTransaction = false;
};

namespace {

// The one integer column of a table's primary key, quoted; empty for a
// view, a key of several columns or of another type.
std::optional<QByteArray> IntegerKey(PgConnection& connection, const SpatialColumn& column,
                                     const QString& label, const Progress& progress) {
    // indkey counts from 0, so indkey[0] is the key's first column, and indnatts = 1 makes it the
    // only one. The three types all fit the 64-bit number that fetch reads.
    const std::optional<std::vector<Row>> rows = connection.query(
        "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid"
        " AND a.attnum = i.indkey[0] WHERE i.indrelid = $1::regclass AND i.indisprimary"
        " AND i.indnatts = 1 AND a.atttypid IN ('int2'::regtype, 'int4'::regtype,"
        " 'int8'::regtype)",
        {QString::fromUtf8(connection.identifier(column.schema) + '.' +
                           connection.identifier(column.table))},
        label, progress);
    if (!rows) return std::nullopt;
    // An empty name means no suitable key, while nullopt above means cancelled; start treats the
    // two differently.
    if (rows->empty() || !rows->front().at(0)) return QByteArray();
    return connection.identifier(*rows->front().at(0));
}

}  // namespace

DatabaseGeometries::DatabaseGeometries(std::unique_ptr<Read> read) : read_(std::move(read)) {}
// Defaulted here, where Read is a complete type, because the unique_ptr needs its definition to
// delete it.
DatabaseGeometries::~DatabaseGeometries() = default;

// Connects and lists the columns without reading their geometries in bulk. The caller then calls
// start with a column's index and fetch until a batch comes back empty. Null means cancelled.
std::unique_ptr<DatabaseGeometries> DatabaseGeometries::Open(const QString& catalogPath,
                                                             const Progress& progress) {
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    const QString label = WithoutCredentials(catalogPath);
    if (IsPlace(parts)) RaiseCannotRead(label, u"pick a connection, a schema or a table"_s);
    auto read = std::make_unique<Read>();
    read->connection = Connect(catalogPath, progress);
    if (!read->connection) return nullptr;
    PgConnection& connection = *read->connection;
    RequirePostgis(connection, label);
    read->columns = SpatialColumns(connection, parts, label);
    if (read->columns.empty() && !parts.table.isEmpty()) RaiseNoTable(connection, parts, label);
    if (read->columns.empty()) RaiseExceptionOnDataset();
    read->systems = std::make_unique<ServerSystems>(connection, label);
    // Moving the pointer leaves the Read where it is, so the connection reference taken above
    // stays good in the loop.
    std::unique_ptr<DatabaseGeometries> geometries(new DatabaseGeometries(std::move(read)));
    for (const SpatialColumn& column : geometries->read_->columns) {
        // columns_ gains one entry per entry of read_->columns, in the same order; start uses one
        // index for both.
        Column shown{WithoutCredentials(ColumnPath(parts, geometries->read_->columns, column)),
                     column.srid};
        // A column declared without a system still has its rows' one system,
        // which Import found mixed or not when it read the extent.
        if (shown.srid <= 0) {
            const QByteArray name = connection.identifier(column.column);
            const std::optional<std::vector<Row>> rows = connection.query(
                "SELECT ST_SRID(" + name + "::geometry) FROM " +
                    connection.identifier(column.schema) + '.' +
                    connection.identifier(column.table) + " WHERE " + name + " IS NOT NULL LIMIT 1",
                {}, shown.label, progress);
            if (!rows) return nullptr;
            // Without a non-null geometry the SRID stays as declared, and system() then gives null
            // for it.
            if (!rows->empty()) shown.srid = Text(rows->front(), 0).toInt();
        }
        geometries->columns_.push_back(std::move(shown));
    }
    return geometries;
}

const OGRSpatialReference* DatabaseGeometries::system(int srid) {
    return read_->systems->find(srid);
}

// Prepares one column for fetch: ends the earlier transaction, opens a read-only one, looks for a
// key and declares the cursor. False means cancelled, and fetch must not follow.
bool DatabaseGeometries::start(std::size_t index, const Progress& progress) {
    PgConnection& connection = *read_->connection;
    const SpatialColumn& column = read_->columns.at(index);
    read_->label = columns_.at(index).label;
    // A cursor lives in a transaction; the one before ends with its column.
    if (read_->inTransaction && !connection.query("COMMIT", {}, read_->label, progress))
        return false;
    // Cleared between COMMIT and BEGIN, so that if BEGIN does not go through, the next start does
    // not commit a transaction that was never opened.
    read_->inTransaction = false;
    if (!connection.query("BEGIN READ ONLY", {}, read_->label, progress)) return false;
    read_->inTransaction = true;
    const std::optional<QByteArray> key = IntegerKey(connection, column, read_->label, progress);
    if (!key) return false;
    read_->keyed = !key->isEmpty();
    // Hexadecimal text: the connection's queries read text, and WKB in
    // hexadecimal comes back whole whatever the client's encoding.
    const QByteArray sql =
        QByteArray("DECLARE ") + kCursor + " NO SCROLL CURSOR FOR SELECT encode(ST_AsBinary(" +
        connection.identifier(column.column) + "::geometry), 'hex')" +
        (read_->keyed ? ", " + *key : QByteArray()) + " FROM " +
        connection.identifier(column.schema) + '.' + connection.identifier(column.table);
    return connection.query(sql, {}, read_->label, progress).has_value();
}

// Brings the next batch of at most 4096 rows from the cursor start declared. With 5000 rows the
// calls give 4096, 904 and then none: an empty vector is the end, nullopt a cancel.
std::optional<std::vector<DatabaseGeometries::Fetched>> DatabaseGeometries::fetch(
    const Progress& progress) {
    const std::optional<std::vector<Row>> rows = read_->connection->query(
        QByteArray("FETCH ") + QByteArray::number(kRowsPerFetch) + " FROM " + kCursor, {},
        read_->label, progress);
    if (!rows) return std::nullopt;
    std::vector<Fetched> read;
    read.reserve(rows->size());
    for (const Row& row : *rows) {
        Fetched& taken = read.emplace_back();
        // A null geometry still yields an entry, with its wkb left unset, so the batch keeps one
        // entry per row.
        if (row.at(0)) taken.wkb = QByteArray::fromHex(row.at(0)->toLatin1());
        // The key column is in the SELECT just when keyed is set; the test has to come first,
        // since row.at(1) does not exist otherwise.
        if (read_->keyed && row.at(1)) taken.key = row.at(1)->toLongLong();
    }
    return read;
}

}  // namespace tarvik::catalog
