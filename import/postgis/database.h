#pragma once

// Databases in the catalog: what the dialog and the commands need to know of
// a PostgreSQL connection's catalog path, without connecting.
//
// A database's catalog path is the connection, then a bar and the item:
//   "PG:service=gis"                      the connection: its schemas
//   "PG:dbname=gis host=db|public"        a schema: its spatial tables and views
//   "postgresql://ann@db/gis|public.roads"         a table's one geometry column
//   "PG:service=gis|public.roads(geom)"   one of a table's geometry columns
// "PG:" alone is the place that lists the connections of libpq's service
// file and those opened in this run.

#include <QString>

#include "analysis/failure.h"

namespace tarvik::catalog {

bool IsDatabasePath(const QString& catalogPath);

// Where the item begins: the first bar outside a conninfo's quoted values
// and escapes, or after a URI's user and password; -1 for a connection.
qsizetype DatabaseItemBar(const QString& catalogPath);

// The catalog path of the place that lists the connections.
QString DatabasesPath();

// The text with every password taken out, as libpq reads the connection:
// a conninfo's password (and sslpassword), however quoted or escaped, a
// URI's user:password@ and its password parameter, however encoded. What is
// shown, copied, saved or put in a message goes through this.
QString WithoutCredentials(const QString& text);

// A typed catalog path with its password taken out; the password is kept in
// memory for this run, for this connection. Other paths come back as they are.
// Raises "Cannot connect to ..." where libpq cannot read the connection.
QString AcceptTypedPath(const QString& catalogPath);

// The password the user typed when the server asked, kept for this run.
void RememberPassword(const QString& catalogPath, const QString& password);

// The path one level up: a table's schema, a schema's connection, a
// connection's place; nothing above the place.
QString DatabaseParentPath(const QString& catalogPath);

// Raised when the server asks for a password that libpq does not have.
class PasswordNeeded : public Failure {
  public:
    PasswordNeeded(const QString& connection, const QString& description);
    const QString& connection() const { return connection_; }

  private:
    QString connection_;
};

}  // namespace tarvik::catalog
