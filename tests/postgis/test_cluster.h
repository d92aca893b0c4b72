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

}  // namespace tarvik::testing
