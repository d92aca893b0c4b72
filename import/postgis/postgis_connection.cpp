/*
 * Connects to PostgreSQL and runs statements through libpq's nonblocking calls, so that a progress
 * callback can stop either while the server is silent. Passwords in a typed path are split off
 * into a mutex-guarded store shared by the whole process, keyed by the connection text without
 * them; opening a connection looks them up there and hands them to libpq beside the text. The same
 * store lists the connections opened so far. Text from libpq passes through scrubbed and Reason
 * before it reaches a Failure. When progress returns false the result is null or an empty
 * optional, while errors are thrown.
 */
#include "import/postgis/postgis_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "analysis/failure_numbers.h"
#include "import/failure/catalog_failure.h"
#include "import/postgis/database.h"
#include "import/postgis/running_queries.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// The longest wait on a silent socket before progress is asked again, so a stop is noticed about
// 50 ms late at worst while nothing arrives.
constexpr int kPollMilliseconds = 50;
// A server that accepts but never answers; libpq's own default is forever.
constexpr int kDefaultConnectSeconds = 10;
// Once a query is cancelled, how long the server has to say so.
constexpr auto kCancelGrace = std::chrono::seconds(5);
// A server drops a cancel that comes while it reads the next message of a
// statement (between Parse and Bind): asked again until it ends.
constexpr auto kCancelAgain = std::chrono::seconds(1);
// A server from 14 on ends a statement whose client went away (a program
// killed, a cancel lost) at this interval, not when the statement ends.
constexpr char kEndWithTheClient[] = "SET client_connection_check_interval = 1000";
// PQserverVersion gives the major version times 10000 plus the minor: 14.0 is 140000 and 15.3 is
// 150003.
constexpr int kFirstServerWithTheCheck = 140000;

bool IsUri(const QString& text) {
    return text.startsWith("postgresql://"_L1, Qt::CaseInsensitive) ||
           text.startsWith("postgres://"_L1, Qt::CaseInsensitive);
}

using Secrets = std::vector<ConnectionText::Secret>;

// One instance serves all threads, and its fields are touched only with the mutex held. The mutex
// is not recursive, so code holding it must not call another function that locks it.
struct Passwords {
    std::mutex mutex;
    std::map<QString, Secrets> byConnection;  // keyed by the connection without credentials
    QStringList opened;
};

Passwords& Kept() {
    static Passwords passwords;
    return passwords;
}

// Returns a copy, so the lock is released before the slow work of connecting begins. The text is
// stripped here just as in KeepSecret; the two must build the key alike or a kept password is not
// found.
Secrets KeptSecrets(const QString& connection) {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    const auto found = kept.byConnection.find(WithoutCredentials(connection));
    if (found == kept.byConnection.end()) return {};
    return found->second;
}

// Holds at most one value per keyword: a new password replaces the old one and leaves a kept
// sslpassword alone.
void KeepSecret(const QString& catalogPath, const ConnectionText::Secret& secret) {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    Secrets& secrets =
        kept.byConnection[WithoutCredentials(SplitDatabasePath(catalogPath).connection)];
    std::erase_if(secrets, [&](const auto& other) { return other.first == secret.first; });
    secrets.push_back(secret);
}

// Drops everything kept for the connection, an sslpassword included, not just the password.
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
QString Reason(const QString& message) {
    QString text = message.simplified();
    if (text.endsWith(u'.')) text.chop(1);
    // A blank message still has to fill the place after the colon in the caller's sentence.
    return text.isEmpty() ? u"the server gave no reason"_s : text;
}

// Prefers the server's primary message, which comes without the severity and detail lines. With no
// result, as after a lost connection, PQresultErrorField gives null and the connection's own
// message is used.
QString ResultReason(PGresult* result, pg_conn* connection, const ConnectionText& text) {
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (primary != nullptr && *primary != '\0')
        return Reason(text.scrubbed(QString::fromUtf8(primary)));
    return Reason(text.scrubbed(QString::fromUtf8(PQerrorMessage(connection))));
}

// libpq may quote the connection text back, password and all.
[[noreturn]] void RaiseCannotConnect(const QString& connection, const QString& catalogPath,
                                     const ConnectionText& text, const QString& message) {
    // Both texts go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a percent sequence such as %20 in a URI could be taken for a marker.
    throw Failure(failure_number::kCannotRead,
                  u"Cannot connect to %1: %2"_s.arg(
                      WithoutCredentials(catalogPath.isEmpty() ? connection : catalogPath),
                      Reason(text.scrubbed(message))));
}

// Waits for the socket at most one poll's time; false when it did not come ready.
bool WaitForSocket(pg_conn* connection, bool forWriting) {
    pollfd socket{PQsocket(connection), short(forWriting ? POLLOUT : POLLIN), 0};
    if (socket.fd < 0) return true;  // libpq reports the broken connection itself
    // Only a timeout returns 0. A failed poll gives -1 and counts as ready, so the caller turns to
    // libpq instead of waiting again.
    return ::poll(&socket, 1, kPollMilliseconds) != 0;
}

// Reads the timeout from the options in effect on the connection, not from the typed text. A value
// of 30 stays 30, 1 becomes 2, and 0, a negative number or a word, which atoi reads as 0, gives
// 10.
int ConnectSeconds(pg_conn* connection) {
    int seconds = kDefaultConnectSeconds;
    PQconninfoOption* options = PQconninfo(connection);
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr &&
            *option->val != '\0') {
            // At least two seconds, as libpq reads it; never none, which
            // would let a silent server hold the read for good.
            const int given = std::atoi(option->val);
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

QString DatabasePath::tablePath() const {
    QString path = schemaPath() + u'.' + table;
    if (!column.isEmpty()) path += u'(' + column + u')';
    return path;
}

// Splits at the bar, then at the item's first dot, then at a closing parenthesis. For
// "PG:service=gis|public.roads(geom)" the parts are "PG:service=gis", "public", "roads" and
// "geom"; parts that are absent stay empty.
DatabasePath SplitDatabasePath(const QString& catalogPath) {
    DatabasePath parts;
    const qsizetype bar = DatabaseItemBar(catalogPath);
    parts.connection = (bar < 0 ? catalogPath : catalogPath.left(bar)).trimmed();
    if (bar < 0) return parts;
    const QString item = catalogPath.mid(bar + 1).trimmed();
    const qsizetype dot = item.indexOf(u'.');
    parts.schema = dot < 0 ? item : item.left(dot);
    if (dot < 0) return parts;
    QString table = item.mid(dot + 1);
    if (table.endsWith(u')')) {
        // In "roads(geom)" the parenthesis is at 5 and the size is 11, so the column is the 4
        // characters from 6 on. One at position 0 would leave no table name, so such text stays
        // whole as the table.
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
    if (!IsDatabasePath(text)) return text;
    const qsizetype bar = DatabaseItemBar(text);
    const QString connection = bar < 0 ? text : text.left(bar);
    const QString shown = ConnectionText(connection).shown();
    // Text without credentials comes back exactly as given, which AcceptTypedPath relies on when
    // it compares the two.
    if (shown == connection) return text;
    return shown + (bar < 0 ? QString() : text.mid(bar));
}

QString AcceptTypedPath(const QString& catalogPath) {
    if (!IsDatabasePath(catalogPath)) return catalogPath;
    const QString connection = SplitDatabasePath(catalogPath).connection;
    const ConnectionText typed(connection);
    // Not the text less what libpq cannot read, which is another connection.
    if (!typed.readable()) RaiseCannotConnect(connection, catalogPath, typed, typed.failure());
    const QString shown = WithoutCredentials(catalogPath);
    if (shown == catalogPath) return catalogPath;
    for (const ConnectionText::Secret& secret : typed.secrets()) {
        // An empty password is taken out of the path but not stored, so it does not replace one
        // kept earlier for the same connection.
        if (!secret.second.isEmpty()) KeepSecret(shown, secret);
    }
    return shown;
}

void RememberPassword(const QString& catalogPath, const QString& password) {
    KeepSecret(catalogPath, {"password", password.toUtf8()});
}

// A geometry column's path goes up to the schema, not to its table. So
// "PG:dbname=gis|public.roads(geom)" leads to the schema, then to "PG:dbname=gis", then to "PG:",
// and from there to an empty string.
QString DatabaseParentPath(const QString& catalogPath) {
    const DatabasePath parts = SplitDatabasePath(catalogPath);
    if (!parts.table.isEmpty()) return parts.schemaPath();
    if (!parts.schema.isEmpty()) return parts.connection;
    if (parts.connection.compare(DatabasesPath(), Qt::CaseInsensitive) == 0) return {};
    return DatabasesPath();
}

PasswordNeeded::PasswordNeeded(const QString& connection, const QString& description)
    : Failure(failure_number::kCannotRead, description), connection_(connection) {}

std::unique_ptr<PgConnection> PgConnection::Open(const QString& connection,
                                                 const Progress& progress,
                                                 const QString& catalogPath) {
    ConnectionText text(connection);
    // libpq would say why it cannot read the text when it connects: said
    // here, and nothing is sent anywhere.
    if (!text.readable()) RaiseCannotConnect(connection, catalogPath, text, text.failure());
    const Secrets kept = KeptSecrets(connection);
    // Later entries win: the connection's own settings over ours, a typed
    // password over none.
    std::vector<const char*> keywords = {"connect_timeout", "fallback_application_name", "dbname"};
    // The arrays below hold bare pointers into this buffer, text and kept, so all three must
    // outlive the PQconnectStartParams call.
    const QByteArray timeout = QByteArray::number(kDefaultConnectSeconds);
    std::vector<const char*> values = {timeout.constData(), "tarvik", text.body().constData()};
    bool keptPassword = false;
    for (const ConnectionText::Secret& secret : kept) {
        keywords.push_back(secret.first.constData());
        values.push_back(secret.second.constData());
        text.addSecret(secret.second);
        keptPassword = keptPassword || secret.first == "password";
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 makes libpq expand the dbname value as a whole conninfo or URI instead of taking
    // it for a database name.
    pg_conn* raw = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (raw == nullptr) RaiseCannotConnect(connection, catalogPath, text, u"out of memory"_s);
    // From here on opened owns the handle, so each throw or early return below also closes the
    // connection.
    std::unique_ptr<PgConnection> opened(new PgConnection(raw, text));
    const auto libpqMessage = [raw] { return QString::fromUtf8(PQerrorMessage(raw)); };
    if (PQstatus(raw) == CONNECTION_BAD)
        RaiseCannotConnect(connection, catalogPath, text, libpqMessage());

    // PQconnectPoll keeps no time: the connect timeout is kept here.
    const auto deadline = Clock::now() + std::chrono::seconds(ConnectSeconds(raw));
    // libpq wants the first wait to be for writing, as if PQconnectPoll had just asked for it.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) {
            // Thrown only when no password was kept. One stored with RememberPassword is picked up
            // by the next Open of the same connection.
            if (PQconnectionNeedsPassword(raw) && !keptPassword)
                throw PasswordNeeded(connection, u"%1 asks for a password: %2"_s.arg(
                                                     WithoutCredentials(connection),
                                                     Reason(text.scrubbed(libpqMessage()))));
            // A kept password is dropped only if the server asked for it. An unreachable host
            // leaves it in place, while after a refusal the next attempt can ask again.
            if (keptPassword && PQconnectionUsedPassword(raw)) ForgetPassword(connection);
            RaiseCannotConnect(connection, catalogPath, text, libpqMessage());
        }
        if (!WaitForSocket(raw, status == PGRES_POLLING_WRITING)) {
            if (progress && !progress(-1)) return nullptr;
            if (Clock::now() > deadline)
                RaiseCannotConnect(
                    connection, catalogPath, text,
                    u"the server did not answer within %1 seconds"_s.arg(ConnectSeconds(raw)));
            continue;
        }
        status = PQconnectPoll(raw);
    }
    if (PQserverVersion(raw) >= kFirstServerWithTheCheck) {
        try {
            if (!opened->query(kEndWithTheClient, {}, WithoutCredentials(connection), progress))
                return nullptr;
        } catch (const Failure&) {
            // A pooler in between may refuse it; the cancel still ends statements.
        }
    }
    NoteOpened(connection);
    return opened;
}

PgConnection::~PgConnection() { PQfinish(connection_); }

// Quotes the name for use in SQL and doubles the quotes inside it: my"roads becomes "my""roads".
// The result is empty when libpq cannot quote the name, for instance for invalid encoding.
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
    // Without a progress callback nothing sets cancelled, so the optional is always filled or an
    // exception has left the call.
    return *query(sql, parameters, label, Progress());
}

std::optional<std::vector<Row>> PgConnection::query(const QByteArray& sql,
                                                    const QStringList& parameters,
                                                    const QString& label,
                                                    const Progress& progress) {
    // Owns the bytes that values points to until the statement is sent. A null QString goes out as
    // empty text, not as an SQL null.
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    for (const QString& parameter : parameters) texts.push_back(parameter.toUtf8());
    for (const QByteArray& text : texts) values.push_back(text.constData());
    // Known to the signal handler before the server can start the statement,
    // so that a signal the moment after the send still cancels it there.
    const RunningQuery running(connection_);
    if (PQsendQueryParams(connection_, sql.constData(), int(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) == 0)
        RaiseCannotRead(WithoutCredentials(label),
                        Reason(text_.scrubbed(QString::fromUtf8(PQerrorMessage(connection_)))));

    bool cancelled = false;
    // cancelledAt stays at the first request and limits the whole wait; askedAt moves with each
    // repeat. A silent server is asked again about every second and given up after five.
    Clock::time_point cancelledAt;
    Clock::time_point askedAt;
    while (PQisBusy(connection_)) {
        if (!WaitForSocket(connection_, false)) {
            if (!cancelled && progress && !progress(-1)) {
                cancelled = true;
                cancelledAt = askedAt = Clock::now();
                running.cancel();
            } else if (cancelled && Clock::now() - askedAt > kCancelAgain) {
                askedAt = Clock::now();
                running.cancel();
            }
            // A server that ignores the cancel loses the connection instead.
            if (cancelled && Clock::now() - cancelledAt > kCancelGrace) return std::nullopt;
            continue;
        }
        if (PQconsumeInput(connection_) == 0) break;  // the connection is lost: said below
    }
    // libpq accepts the next statement only after PQgetResult has returned null, so the results
    // are read to the end and the last one is kept.
    ResultPtr last;
    while (PGresult* result = PQgetResult(connection_)) last.reset(result);
    AwaitTerminationIfUnderway();
    // Checked before the status: a cancelled statement ends in an error that is not to be raised,
    // and one that finished just before the cancel is discarded too.
    if (cancelled) return std::nullopt;
    const ExecStatusType status = last ? PQresultStatus(last.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        RaiseCannotRead(WithoutCredentials(label), ResultReason(last.get(), connection_, text_));
    std::vector<Row> rows;
    const int columns = PQnfields(last.get());
    for (int row = 0; row < PQntuples(last.get()); ++row) {
        Row& values = rows.emplace_back();
        for (int column = 0; column < columns; ++column) {
            // PQgetvalue gives an empty string for an SQL null as well, so only PQgetisnull tells
            // them apart.
            if (PQgetisnull(last.get(), row, column))
                values.emplace_back();
            else
                values.emplace_back(QString::fromUtf8(PQgetvalue(last.get(), row, column)));
        }
    }
    return rows;
}

// Lists the section names, "[gis]" as "gis", in file order. An unset or empty PGSERVICEFILE means
// the file in the home directory, and a file that cannot be opened gives an empty list.
QStringList ServiceNames() {
    const QByteArray named = qgetenv("PGSERVICEFILE");
    QFile file(named.isEmpty() ? QDir::homePath() + u"/.pg_service.conf"_s
                               : QString::fromLocal8Bit(named));
    QStringList names;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return names;
    // A bounded read: a service file is a few lines.
    for (int line = 0; line < 100000 && !file.atEnd(); ++line) {
        // A longer line arrives in pieces, each of them counted as a line by the loop's limit.
        const QString text = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (text.startsWith(u'[') && text.endsWith(u']') && text.size() > 2)
            names.push_back(text.mid(1, text.size() - 2).trimmed());
    }
    return names;
}

QStringList OpenedConnections() {
    Passwords& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    return kept.opened;
}

}  // namespace tarvik::catalog
