/*
 * Opens PostgreSQL connections and runs queries through libpq's non-blocking calls, so a caller's
 * Progress can cancel while the server is silent. Catalog paths are split into connection, schema,
 * table and column here, and passwords are taken out of any text that is shown. A typed password
 * goes into a table shared by the whole process, keyed by the connection text without it, and Open
 * looks it up there. For that to work, AcceptTypedPath or RememberPassword has to run before Open.
 */
#include "import/catalog/postgis_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "analysis/failure_numbers.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/database.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// The longest single wait on a socket, and so about how long a cancel or a timeout can go
// unnoticed.
constexpr int kPollMilliseconds = 50;
// A server that accepts but never answers; libpq's own default is forever.
constexpr int kDefaultConnectSeconds = 10;
// Once a query is cancelled, how long the server has to say so.
constexpr auto kCancelGrace = std::chrono::seconds(5);

bool IsUri(const QString& text) {
    return text.startsWith("postgresql://"_L1, Qt::CaseInsensitive) ||
           text.startsWith("postgres://"_L1, Qt::CaseInsensitive);
}

// What libpq is handed: a conninfo without "PG:", or the URI.
QByteArray ConnectionText(const QString& connection) {
    if (connection.startsWith("PG:"_L1, Qt::CaseInsensitive))
        return connection.mid(3).trimmed().toUtf8();
    return connection.toUtf8();
}

// What this run remembers of connections, in memory only. The mutex guards both the passwords and
// the list of opened connections, and every access here holds it.
struct Passwords {
    std::mutex mutex;
    std::map<QString, QString> byConnection;  // keyed by the connection without credentials
    QStringList opened;
};

// Created on first use, which C++ makes safe between threads.
Passwords& Kept() {
    static Passwords passwords;
    return passwords;
}

std::optional<QString> KeptPassword(const QString& connection) {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    // Lookup, storing and forgetting all strip the credentials first, so the same connection finds
    // its entry whether or not its text still holds a password.
    const auto found = kept.byConnection.find(WithoutCredentials(connection));
    if (found == kept.byConnection.end()) return std::nullopt;
    return found->second;
}

// Used once the server has turned the kept password down, so that the next Open asks for a new one
// instead of failing with the old.
void ForgetPassword(const QString& connection) {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    kept.byConnection.erase(WithoutCredentials(connection));
}

void NoteOpened(const QString& connection) {
    const QString shown = WithoutCredentials(connection);
    if (shown.contains("service="_L1)) return;  // listed with the services
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    if (!kept.opened.contains(shown)) kept.opened.push_back(shown);
}

// libpq's messages end in a newline and run over lines; a message box
// wants one sentence.
QString Reason(const char* message) {
    QString text = QString::fromUtf8(message).simplified();
    // The text is placed inside a longer sentence, which brings its own ending.
    if (text.endsWith(u'.')) text.chop(1);
    return text.isEmpty() ? u"the server gave no reason"_s : text;
}

QString ResultReason(PGresult* result, pg_conn* connection) {
    // The primary message leaves out the severity and detail lines. With a null result this is
    // null too, and the connection's own message is used.
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (primary != nullptr && *primary != '\0') return Reason(primary);
    return Reason(PQerrorMessage(connection));
}

// libpq may quote the connection text back, password and all.
QString Scrubbed(QString reason, const QString& connection) {
    const QString shown = WithoutCredentials(connection);
    // Nothing was stripped, so the text holds nothing to hide.
    if (shown == connection) return reason;
    const QString text = QString::fromUtf8(ConnectionText(connection));
    // For "host=db password=x" the shown text is "PG:host=db". The first word occurs in it and
    // stays; the second does not and becomes "..." in the reason.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!shown.contains(word)) reason.replace(word, u"..."_s);
    }
    return reason;
}

[[noreturn]] void RaiseCannotConnect(const QString& connection, const QString& catalogPath,
                                     const QString& reason) {
    throw Failure(failure_number::kCannotRead,
                  u"Cannot connect to %1: %2"_s.arg(
                      WithoutCredentials(catalogPath.isEmpty() ? connection : catalogPath),
                      Scrubbed(reason, connection)));
}

// Waits for the socket at most one poll's time; false when it did not come ready.
bool WaitForSocket(pg_conn* connection, bool forWriting) {
    // The socket is asked for on each wait, since libpq may change it while connecting, for
    // instance when it moves on to the next address.
    pollfd socket{PQsocket(connection), short(forWriting ? POLLOUT : POLLIN), 0};
    if (socket.fd < 0) return true;  // libpq reports the broken connection itself
    // Zero means that the time ran out. An interrupted poll gives -1 and counts as ready: the
    // libpq call that follows does not block, and the caller's loop comes round again.
    return ::poll(&socket, 1, kPollMilliseconds) != 0;
}

int ConnectSeconds(pg_conn* connection) {
    int seconds = kDefaultConnectSeconds;
    // The settings in effect, wherever libpq took them from: the text, a service file or the
    // environment.
    PQconninfoOption* options = PQconninfo(connection);
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr &&
            *option->val != '\0') {
            // At least two seconds, as libpq reads it; never none, which
            // would let a silent server hold the read for good.
            const int given = std::atoi(option->val);
            // "30" gives 30, "1" gives 2, and "0" or a text that is no number gives the default of
            // 10.
            seconds = given <= 0 ? kDefaultConnectSeconds : std::max(given, 2);
        }
    }
    PQconninfoFree(options);
    return seconds;
}

struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

}  // namespace

// The reverse of SplitDatabasePath: what this joins, that takes apart into the same fields.
QString DatabasePath::tablePath() const {
    QString path = schemaPath() + u'.' + table;
    if (!column.isEmpty()) path += u'(' + column + u')';
    return path;
}

// "PG:dbname=gis|public.roads(geom)" gives the connection "PG:dbname=gis", schema "public", table
// "roads" and column "geom". Parts that are absent stay empty, and callers tell the level of a
// path by that.
DatabasePath SplitDatabasePath(const QString& catalogPath) {
    DatabasePath parts;
    const qsizetype bar = catalogPath.indexOf(u'|');
    parts.connection = (bar < 0 ? catalogPath : catalogPath.left(bar)).trimmed();
    if (bar < 0) return parts;
    const QString item = catalogPath.mid(bar + 1).trimmed();
    // The first dot ends the schema; later dots belong to the table's name.
    const qsizetype dot = item.indexOf(u'.');
    parts.schema = dot < 0 ? item : item.left(dot);
    if (dot < 0) return parts;
    QString table = item.mid(dot + 1);
    if (table.endsWith(u')')) {
        // The last bracket is taken, so a table name may hold brackets itself. In "roads(geom)",
        // 11 long with the bracket at 5, the column is the 4 characters from 6. A bracket at the
        // very start would leave no table name, so such text stays whole.
        if (const qsizetype open = table.lastIndexOf(u'('); open > 0) {
            parts.column = table.mid(open + 1, table.size() - open - 2);
            table = table.left(open);
        }
    }
    parts.table = table;
    return parts;
}

bool IsDatabasePath(const QString& catalogPath) {
    return catalogPath.startsWith("PG:"_L1, Qt::CaseInsensitive) || IsUri(catalogPath);
}

QString DatabasesPath() { return u"PG:"_s; }

QString WithoutCredentials(const QString& text) {
    // A value ends at a blank or at the bar before the item.
    static const QRegularExpression conninfoPassword(
        uR"(\b(?:ssl)?password\s*=\s*(?:'(?:\\.|[^'\\])*'|[^\s|]*))"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uriPassword(uR"(^(postgres(?:ql)?://[^/?#@:]*):[^@/?#]*@)"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression queryPassword(uR"([?&]password=[^&#|]*)"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
    // File paths and the like pass through unchanged, so callers need not check first.
    if (!IsDatabasePath(text)) return text;
    const qsizetype bar = text.indexOf(u'|');
    QString connection = bar < 0 ? text : text.left(bar);
    const QString item = bar < 0 ? QString() : text.mid(bar);
    if (IsUri(connection)) {
        connection.replace(uriPassword, u"\\1@"_s);
        connection.replace(queryPassword, QString());
        // "?password=x&sslmode=disable" lost its "?" with the password.
        if (const qsizetype amp = connection.indexOf(u'&');
            amp >= 0 && !connection.left(amp).contains(u'?'))
            connection[amp] = u'?';
        return connection + item;
    }
    // Returned exactly as given, blanks included: AcceptTypedPath and Scrubbed compare the result
    // with their input to learn whether anything was stripped.
    if (!connection.contains(conninfoPassword)) return text;
    if (PQconninfoOption* options =
            PQconninfoParse(ConnectionText(connection).constData(), nullptr)) {
        // Only whether libpq could parse the text matters here, not the options it found.
        PQconninfoFree(options);
        connection.replace(conninfoPassword, QString());
    } else {
        // Where libpq cannot read the text, where the password ends is not
        // known either: nothing after it is shown.
        connection.truncate(connection.indexOf(conninfoPassword));
    }
    // Closes the gap the password left: "PG:host=db password=x user=me" becomes "PG:host=db
    // user=me".
    return u"PG:"_s + connection.mid(3).simplified() + item;
}

// Takes a path as typed and gives back the one to show and store, moving its password into this
// run's memory. A path without credentials comes back as it is.
QString AcceptTypedPath(const QString& catalogPath) {
    if (!IsDatabasePath(catalogPath)) return catalogPath;
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    const QString shown = WithoutCredentials(catalogPath);
    if (shown == catalogPath) return catalogPath;
    QString password;
    if (IsUri(parts.connection)) {
        const QUrl url(parts.connection);
        password = QUrlQuery(url).queryItemValue(u"password"_s, QUrl::FullyDecoded);
        if (password.isEmpty()) password = url.password(QUrl::FullyDecoded);
    } else {
        // libpq does the parsing, so quotes and escapes in the password are undone by its own
        // rules. Text it cannot parse gives null: no password is kept, but the stripped path is
        // still returned.
        PQconninfoOption* options =
            PQconninfoParse(ConnectionText(parts.connection).constData(), nullptr);
        for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
             ++option) {
            if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr)
                password = QString::fromUtf8(option->val);
        }
        PQconninfoFree(options);
    }
    if (!password.isEmpty()) RememberPassword(shown, password);
    return shown;
}

void RememberPassword(const QString& catalogPath, const QString& password) {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    // The key leaves out schema and table, so all items of a connection share one password.
    kept.byConnection[WithoutCredentials(SplitDatabasePath(catalogPath).connection)] = password;
}

// One step up at a time: table to schema, schema to connection, connection to the place "PG:", and
// from there to an empty path.
QString DatabaseParentPath(const QString& catalogPath) {
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    if (!parts.table.isEmpty()) return parts.schemaPath();
    if (!parts.schema.isEmpty()) return parts.connection;
    if (parts.connection.compare(DatabasesPath(), Qt::CaseInsensitive) == 0) return {};
    return DatabasesPath();
}

// It is a Failure too, so a caller that wants to ask for the password has to catch this type
// before the general one.
PasswordNeeded::PasswordNeeded(const QString& connection, const QString& description)
    : Failure(failure_number::kCannotRead, description), connection_(connection) {}

// Returns null only when `progress` says to stop. It throws PasswordNeeded when the server wants a
// password and none is kept, and a Failure for the rest.
std::unique_ptr<PgConnection> PgConnection::Open(const QString& connection,
                                                 const Progress& progress,
                                                 const QString& catalogPath) {
    const QByteArray text = ConnectionText(connection);
    const std::optional<QString> kept = KeptPassword(connection);
    const QByteArray password = kept ? kept->toUtf8() : QByteArray();
    // Later entries win: the connection's own settings over ours, a typed
    // password over none.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                              kept ? "password" : nullptr, nullptr};
    // libpq stops at the first null keyword, so without a kept password the list ends before that
    // slot and its empty value is not sent.
    const QByteArray timeout = QByteArray::number(kDefaultConnectSeconds);
    const char* values[] = {timeout.constData(), "tarvik", text.constData(), password.constData(),
                            nullptr};
    // The 1 lets libpq expand "dbname" as a whole conninfo or URI instead of taking it as a
    // database name.
    pg_conn* raw = PQconnectStartParams(keywords, values, 1);
    if (raw == nullptr) RaiseCannotConnect(connection, catalogPath, u"out of memory"_s);
    // Owned from here on, so each throw or early return below also closes the connection.
    std::unique_ptr<PgConnection> opened(new PgConnection(raw));
    if (PQstatus(raw) == CONNECTION_BAD)
        RaiseCannotConnect(connection, catalogPath, Reason(PQerrorMessage(raw)));

    // PQconnectPoll keeps no time: the connect timeout is kept here.
    const auto deadline = Clock::now() + std::chrono::seconds(ConnectSeconds(raw));
    // libpq's rule: before the first PQconnectPoll, wait as if it had asked to write.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) {
            const QString reason = Reason(PQerrorMessage(raw));
            if (PQconnectionNeedsPassword(raw) && !kept)
                throw PasswordNeeded(connection, u"%1 asks for a password: %2"_s.arg(
                                                     WithoutCredentials(connection), reason));
            // Forgotten only when the server asked for the password and got it; a network failure
            // leaves it kept.
            if (kept && PQconnectionUsedPassword(raw)) ForgetPassword(connection);
            RaiseCannotConnect(connection, catalogPath, reason);
        }
        if (!WaitForSocket(raw, status == PGRES_POLLING_WRITING)) {
            if (progress && !progress(-1)) return nullptr;
            if (Clock::now() > deadline)
                RaiseCannotConnect(
                    connection, catalogPath,
                    u"the server did not answer within %1 seconds"_s.arg(ConnectSeconds(raw)));
            continue;
        }
        status = PQconnectPoll(raw);
    }
    // Only connections that succeeded are listed under the place.
    NoteOpened(connection);
    return opened;
}

PgConnection::~PgConnection() { PQfinish(connection_); }

// Returns the name with its quotes, so `my "a"` becomes `"my ""a"""`. It needs the open connection
// because quoting depends on its encoding, and is empty when libpq cannot quote the name.
QByteArray PgConnection::identifier(const QString& name) const {
    const QByteArray utf8 = name.toUtf8();
    char* quoted = PQescapeIdentifier(connection_, utf8.constData(), std::size_t(utf8.size()));
    if (quoted == nullptr) return {};
    QByteArray result(quoted);
    PQfreemem(quoted);
    return result;
}

std::vector<Row> PgConnection::query(const QByteArray& sql, const QStringList& parameters,
                                     const QString& label) {
    // Without a Progress the cancelled state is never entered, and only that returns nothing, so
    // there is always a value.
    return *query(sql, parameters, label, Progress());
}

std::optional<std::vector<Row>> PgConnection::query(const QByteArray& sql,
                                                    const QStringList& parameters,
                                                    const QString& label,
                                                    const Progress& progress) {
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    for (const QString& parameter : parameters) texts.push_back(parameter.toUtf8());
    // These pointers lead into `texts`, which has to stay unchanged until the query is sent.
    for (const QByteArray& text : texts) values.push_back(text.constData());
    // Parameters and results travel as text, and the server infers the parameter types. A null
    // list of types is why some SQL here casts its placeholder.
    if (PQsendQueryParams(connection_, sql.constData(), int(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) == 0)
        RaiseCannotRead(WithoutCredentials(label), Reason(PQerrorMessage(connection_)));

    bool cancelled = false;
    Clock::time_point cancelledAt;
    // Once libpq is no longer busy, PQgetResult can be called without blocking.
    while (PQisBusy(connection_)) {
        if (!WaitForSocket(connection_, false)) {
            if (!cancelled && progress && !progress(-1)) {
                cancelled = true;
                cancelledAt = Clock::now();
                if (PGcancel* cancel = PQgetCancel(connection_)) {
                    char error[256];
                    // Sent over a connection of its own. The loop then goes on, since the server
                    // still has to end the statement on this one.
                    PQcancel(cancel, error, sizeof error);
                    PQfreeCancel(cancel);
                }
            }
            // A server that ignores the cancel loses the connection instead.
            if (cancelled && Clock::now() - cancelledAt > kCancelGrace) return std::nullopt;
            continue;
        }
        if (PQconsumeInput(connection_) == 0) break;  // the connection is lost: said below
    }
    // libpq accepts no new command until PQgetResult has returned null, so all results are drawn;
    // each one frees the one before it.
    ResultPtr last;
    while (PGresult* result = PQgetResult(connection_)) last.reset(result);
    // Counts as cancelled even if the statement finished before the request arrived.
    if (cancelled) return std::nullopt;
    const ExecStatusType status = last ? PQresultStatus(last.get()) : PGRES_FATAL_ERROR;
    // PGRES_COMMAND_OK comes from statements such as SET and gives an empty list of rows.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        RaiseCannotRead(WithoutCredentials(label), ResultReason(last.get(), connection_));
    std::vector<Row> rows;
    const int columns = PQnfields(last.get());
    for (int row = 0; row < PQntuples(last.get()); ++row) {
        Row& values = rows.emplace_back();
        for (int column = 0; column < columns; ++column) {
            // A null cell becomes an empty optional, which stays distinct from an empty string.
            if (PQgetisnull(last.get(), row, column))
                values.emplace_back();
            else
                values.emplace_back(QString::fromUtf8(PQgetvalue(last.get(), row, column)));
        }
    }
    return rows;
}

// Reads only the section names of libpq's service file, from PGSERVICEFILE or else the home
// directory. A file that cannot be opened gives an empty list.
QStringList ServiceNames() {
    const QByteArray named = qgetenv("PGSERVICEFILE");
    QFile file(named.isEmpty() ? QDir::homePath() + u"/.pg_service.conf"_s
                               : QString::fromLocal8Bit(named));
    QStringList names;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return names;
    // A bounded read: a service file is a few lines.
    for (int line = 0; line < 100000 && !file.atEnd(); ++line) {
        const QString text = QString::fromUtf8(file.readLine(4096)).trimmed();
        // "[gis]" gives "gis"; "[]" is too short to hold a name.
        if (text.startsWith(u'[') && text.endsWith(u']') && text.size() > 2)
            names.push_back(text.mid(1, text.size() - 2).trimmed());
    }
    return names;
}

QStringList OpenedConnections() {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    // A copy, made while the lock is held, so the caller may keep it while other threads connect.
    return kept.opened;
}

}  // namespace tarvik::catalog
