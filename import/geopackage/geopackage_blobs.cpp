#include "import/geopackage/geopackage_blobs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"

namespace tarvik::geopackage {
namespace {

using Outcome = GeopackageBlobs::Outcome;

// Rowids per chunk when the table is small enough; a larger one is cut into
// at most kChunksPerThread chunks a thread, so that threads that finish
// early take more.
constexpr std::uint64_t kRowidsPerChunk = 16384;
constexpr std::uint64_t kChunksPerThread = 8;
// Rows between two looks at the clock and at a cancel.
constexpr int kRowBatch = 1024;
// How long a connection waits for a writer's lock before the table is left
// to GDAL: long enough for a commit, never for good.
constexpr auto kLockPatience = std::chrono::seconds(2);

// Whether `name` is a regular file; `mayBeAbsent` lets a sidecar be missing.
// SQLite opens a database's journal and write-ahead log by their names
// beside it, and a FIFO or device in their place would block or disturb it.
bool IsRegularFile(const std::string& name, bool mayBeAbsent) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return mayBeAbsent && errno == ENOENT;
    return S_ISREG(info.st_mode);
}

bool IsPlainLocalFile(const std::string& path) {
    // A GDAL virtual path (/vsicurl/, /vsizip/...) is GDAL's to read.
    if (path.empty() || path.rfind("/vsi", 0) == 0 || !IsRegularFile(path, false)) return false;
    for (const char* sidecar : {"-journal", "-wal", "-shm"})
        if (!IsRegularFile(path + sidecar, true)) return false;
    return true;
}

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Keeps retrying a locked database until kLockPatience has passed since the
// first refusal or the read has stopped.
struct LockWait {
    const ChunkedRead* read = nullptr;
    std::chrono::steady_clock::time_point since;

    static int retry(void* self, int attempt) {
        auto& wait = *static_cast<LockWait*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (attempt == 0) wait.since = now;
        if (now - wait.since > kLockPatience || (wait.read != nullptr && wait.read->stopped()))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 1;
    }
};

// A read-only connection that loads no extension, trusts no function the
// schema names and takes the path as a plain file name, never a URI (a
// name that begins with "file:" is read beside the current folder).
Connection Open(const std::string& path, LockWait& wait) {
    const std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
    sqlite3* raw = nullptr;
    const int status =
        sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (status != SQLITE_OK) return nullptr;
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_handler(raw, &LockWait::retry, &wait);
    return db;
}

Statement Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
        sqlite3_finalize(raw), raw = nullptr;
    return Statement(raw);
}

std::string Quoted(const std::string& identifier) {
    std::string quoted = "\"";
    for (const char c : identifier) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The table's first and last rowid, or nothing when it has no rows; false
// when it is no plain rowid table that SQLite reads here.
bool RowidRange(sqlite3* db, const GeopackageTable& table,
                std::optional<std::pair<std::int64_t, std::int64_t>>& range) {
    // A view, a virtual table or one WITHOUT ROWID has no rowid of its own
    // to read in ranges, and a column named like it would hide it.
    Statement kind = Prepare(db,
                             "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                             "COLLATE NOCASE");
    if (!kind ||
        sqlite3_bind_text(kind.get(), 1, table.table.c_str(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(kind.get()) != SQLITE_ROW)
        return false;
    const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
    if (sql == nullptr || sqlite3_strnicmp(sql, "CREATE TABLE", 12) != 0 ||
        sqlite3_strglob("*[Ww][Ii][Tt][Hh][Oo][Uu][Tt]*[Rr][Oo][Ww][Ii][Dd]*", sql) == 0)
        return false;
    Statement columns = Prepare(db,
                                "SELECT 1 FROM pragma_table_xinfo(?1) WHERE lower(name) IN "
                                "('rowid', '_rowid_', 'oid')");
    if (!columns ||
        sqlite3_bind_text(columns.get(), 1, table.table.c_str(), -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(columns.get()) != SQLITE_DONE)
        return false;
    const std::string from = " FROM " + Quoted(table.table);
    // Each alone: SQLite answers a lone MIN or MAX of the rowid from the
    // b-tree's ends.
    Statement ends =
        Prepare(db, "SELECT (SELECT min(rowid)" + from + "), (SELECT max(rowid)" + from + ")");
    if (!ends || sqlite3_step(ends.get()) != SQLITE_ROW) return false;
    if (sqlite3_column_type(ends.get(), 0) == SQLITE_NULL) {
        range.reset();
        return true;
    }
    range.emplace(sqlite3_column_int64(ends.get(), 0), sqlite3_column_int64(ends.get(), 1));
    return range->first <= range->second;
}

// One chunk's rows, as the whole table's outcomes.
struct Part {
    Outcome outcome = Outcome::Inconsistent;  // until it has run to its end
    BlobBounds bounds;
    std::int64_t feature = -1;
};

// One thread's connection and statement, opened at its first chunk.
struct Worker {
    LockWait wait;
    Connection db;
    Statement rows;
    bool failed = false;
};

class TableRead {
  public:
    TableRead(const GeopackageTable& table, std::int64_t first, std::int64_t last,
              std::size_t chunks, ChunkedRead& read)
        : table_(table),
          first_(first),
          span_(std::uint64_t(last) - std::uint64_t(first)),  // + 1 may not fit
          chunks_(chunks),
          read_(read),
          workers_(read.threads()),
          parts_(chunks) {}

    // Rowids covered so far, out of span() + 1.
    double share() const { return double(done_.load()) / (double(span_) + 1.0); }

    void run(std::size_t chunk, unsigned worker) {
        Worker& w = workers_[worker];
        if (!w.failed && !w.rows) start(w);
        Part& part = parts_[chunk];
        if (w.failed) {
            read_.stop();
            return;
        }
        const auto [low, high] = bounds(chunk);
        sqlite3_stmt* rows = w.rows.get();
        sqlite3_reset(rows);
        sqlite3_bind_int64(rows, 1, low);
        sqlite3_bind_int64(rows, 2, high);
        std::int64_t counted = low;  // rowids up to here are in done_
        bool found = false;
        for (int row = 1;; ++row) {
            const int status = sqlite3_step(rows);
            if (status == SQLITE_DONE) break;
            if (status != SQLITE_ROW) return fail();
            const std::int64_t rowid = sqlite3_column_int64(rows, 0);
            const int type = sqlite3_column_type(rows, 1);
            if (type != SQLITE_NULL) {
                if (type != SQLITE_BLOB) return fail();
                const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(rows, 1));
                const auto size = std::size_t(sqlite3_column_bytes(rows, 1));
                switch (ReadGeometryBlob({data, data == nullptr ? 0 : size}, part.bounds)) {
                    case BlobRead::Vertices:
                        found = true;
                        break;
                    case BlobRead::Nothing:
                        break;
                    case BlobRead::NotFinite:
                        part.outcome = Outcome::NotFinite;
                        part.feature = rowid;
                        sqlite3_reset(rows);
                        read_.stop();
                        return;
                    case BlobRead::Inconsistent:
                        return fail();
                }
            }
            if (row % kRowBatch == 0) {
                done_ += std::uint64_t(rowid) - std::uint64_t(counted);
                counted = rowid;
                if (!read_.keepGoing()) {
                    sqlite3_reset(rows);
                    return;
                }
            }
        }
        sqlite3_reset(rows);
        done_ += std::uint64_t(high) - std::uint64_t(counted) + 1;
        part.outcome = found ? Outcome::Found : Outcome::NoGeometries;
    }

    const std::vector<Part>& parts() const { return parts_; }

  private:
    std::pair<std::int64_t, std::int64_t> bounds(std::size_t chunk) const {
        const std::uint64_t step = span_ / chunks_ + (span_ % chunks_ != 0 ? 1 : 0);
        const std::uint64_t low = std::uint64_t(first_) + step * chunk;
        const std::uint64_t high =
            chunk + 1 == chunks_ ? std::uint64_t(first_) + span_ : low + step - 1;
        return {std::int64_t(low), std::int64_t(high)};
    }

    void start(Worker& w) {
        w.wait.read = &read_;
        w.db = Open(table_.path, w.wait);
        if (w.db) {
            w.rows = Prepare(w.db.get(), "SELECT rowid, " + Quoted(table_.column) + " FROM " +
                                             Quoted(table_.table) +
                                             " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");
        }
        w.failed = !w.rows;
    }

    void fail() { read_.stop(); }

    const GeopackageTable& table_;
    const std::int64_t first_;
    const std::uint64_t span_;
    const std::size_t chunks_;
    ChunkedRead& read_;
    std::vector<Worker> workers_;
    std::vector<Part> parts_;
    std::atomic<std::uint64_t> done_{0};
};

GeopackageBlobs Inconsistent() { return {Outcome::Inconsistent, {}, -1}; }

}  // namespace

GeopackageBlobs ReadGeopackageBlobs(const GeopackageTable& table,
                                    const std::function<bool(double)>& share, unsigned threads) {
    if (!IsPlainLocalFile(table.path)) return Inconsistent();
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    {
        LockWait wait;
        const Connection db = Open(table.path, wait);
        if (!db || !RowidRange(db.get(), table, range)) return Inconsistent();
    }
    if (!range) return {Outcome::NoGeometries, {}, -1};

    const unsigned usable = threads == 0 ? UsableCpus() : threads;
    const std::uint64_t span = std::uint64_t(range->second) - std::uint64_t(range->first);
    const auto chunks = std::size_t(std::clamp<std::uint64_t>(
        span / kRowidsPerChunk + 1, 1, std::uint64_t(usable) * kChunksPerThread));
    ChunkOptions options;
    options.threads = unsigned(std::min<std::size_t>(usable, chunks));
    TableRead* reading = nullptr;
    options.progress = [&] { return share(reading == nullptr ? 0.0 : reading->share()); };
    ChunkedRead read(std::move(options));
    TableRead tableRead(table, range->first, range->second, chunks, read);
    reading = &tableRead;
    const ChunkOutcome outcome =
        read.run(chunks, [&](std::size_t chunk, unsigned worker) { tableRead.run(chunk, worker); });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome == ChunkOutcome::Cancelled) return {Outcome::Cancelled, {}, -1};

    // In rowid order, as GDAL reads: the first chunk that did not read
    // cleanly decides.
    GeopackageBlobs result;
    bool found = false;
    for (const Part& part : tableRead.parts()) {
        if (part.outcome == Outcome::Inconsistent) return Inconsistent();
        if (part.outcome == Outcome::NotFinite) return {Outcome::NotFinite, {}, part.feature};
        if (part.outcome == Outcome::Found) {
            result.bounds.merge(part.bounds);
            found = true;
        }
    }
    result.outcome = found ? Outcome::Found : Outcome::NoGeometries;
    return result;
}

}  // namespace tarvik::geopackage
