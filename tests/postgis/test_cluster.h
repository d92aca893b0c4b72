#pragma once

// The throwaway cluster that pg_cluster.sh started for these tests: its
// folder and ports, and libpq pointed at its service and password files
// only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <stdexcept>

#include "import/catalog/catalog.h"
#include "import/postgis/postgis_connection.h"

namespace tarvik::testing {

struct TestCluster {
    QString folder;
    int port = 0;
    int refusedPort = 0;  // nothing listens there
};

inline const TestCluster& Cluster() {
    static const TestCluster cluster = [] {
        QFile state(QString::fromLocal8Bit(qgetenv("TARVIK_PG_STATE")));
        if (!state.open(QIODevice::ReadOnly))
            throw std::runtime_error("the test cluster did not start (no TARVIK_PG_STATE)");
        const QStringList fields = QString::fromUtf8(state.readAll()).simplified().split(u' ');
        if (fields.size() != 3) throw std::runtime_error("unreadable cluster state");
        TestCluster read{fields[0], fields[1].toInt(), fields[2].toInt()};
        for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD",
                                 "PGSERVICE", "PGCONNECT_TIMEOUT"})
            qunsetenv(name);
        qputenv("PGSERVICEFILE", (read.folder + QStringLiteral("/pg_service.conf")).toLocal8Bit());
        qputenv("PGSYSCONFDIR", read.folder.toLocal8Bit());
        qputenv("PGPASSFILE", (read.folder + QStringLiteral("/pgpass")).toLocal8Bit());
        return read;
    }();
    return cluster;
}

// The server's own answer, the one the catalog must match: `sql` gives one box.
inline catalog::Extent ServerExtent(const QString& connection, const QByteArray& sql) {
    Cluster();
    const auto server = catalog::PgConnection::Open(connection, {});
    const std::vector<catalog::Row> rows = server->query(
        "SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM (" + sql + ") AS s(e)", {},
        QStringLiteral("check"));
    return {rows[0][0]->toDouble(), rows[0][1]->toDouble(), rows[0][2]->toDouble(),
            rows[0][3]->toDouble()};
}

// Another session of the large table's database, as an administrator would use it.
inline std::vector<catalog::Row> Administer(const QByteArray& sql) {
    Cluster();
    return catalog::PgConnection::Open(
               QStringLiteral("PG:service=big application_name=administrator"), {})
        ->query(sql, {}, QStringLiteral("administration"));
}

// Whether the reads that go by `reader` run a statement like `pattern` now.
inline bool StatementRunning(const char* reader, const QByteArray& pattern) {
    return !Administer("SELECT pid FROM pg_stat_activity WHERE application_name = '" +
                       QByteArray(reader) + "' AND query LIKE '" + pattern +
                       "' AND state = 'active'")
                .empty();
}

// An ST_Extent: Import's scan.
inline bool ScanRunning(const char* reader) { return StatementRunning(reader, "%ST_Extent%"); }
// A fetch from a cursor: Check Data's read.
inline bool FetchRunning(const char* reader) { return StatementRunning(reader, "FETCH%"); }

}  // namespace tarvik::testing
