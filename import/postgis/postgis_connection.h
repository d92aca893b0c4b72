#pragma once

// A connection the user typed or picked, through libpq: the only connection
// Tarvik makes. Every wait polls the socket briefly and asks the caller's
// Progress, so a Cancel ends a connect or a query (on the server too), and a
// silent server is cut off after the connect timeout.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "import/catalog/catalog.h"
#include "import/postgis/connection_text.h"

struct pg_conn;

namespace tarvik::catalog {

struct DatabasePath {
    QString connection;  // "PG:service=gis", "postgresql://..."
    QString schema;
    QString table;
    QString column;  // only when the path names one

    QString schemaPath() const { return connection + u'|' + schema; }
    QString tablePath() const;
};

// Split at the bar that DatabaseItemBar finds.
DatabasePath SplitDatabasePath(const QString& catalogPath);

using Row = std::vector<std::optional<QString>>;  // nothing for NULL

class PgConnection {
  public:
    // Raises "Cannot connect to <what>: <the server's reason>", `what` being
    // the catalog path read (the connection when none), or PasswordNeeded.
    // Nothing when `progress` cancelled.
    static std::unique_ptr<PgConnection> Open(const QString& connection, const Progress& progress,
                                              const QString& catalogPath = {});
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement with text parameters on the server. Raises
    // "Cannot read <label>: <the server's reason>"; nothing when `progress`
    // cancelled, once the server has cancelled the statement.
    std::optional<std::vector<Row>> query(const QByteArray& sql, const QStringList& parameters,
                                          const QString& label, const Progress& progress);
    std::vector<Row> query(const QByteArray& sql, const QStringList& parameters,
                           const QString& label);

    // "public"."roads", quoted as the server wants it.
    QByteArray identifier(const QString& name) const;

  private:
    PgConnection(pg_conn* connection, ConnectionText text)
        : connection_(connection), text_(std::move(text)) {}
    pg_conn* connection_;
    ConnectionText text_;  // what its messages may not quote
};

// The service names of libpq's service file (PGSERVICEFILE, else
// ~/.pg_service.conf), in file order.
QStringList ServiceNames();

// The connections opened in this run that are not services, without credentials.
QStringList OpenedConnections();

}  // namespace tarvik::catalog
