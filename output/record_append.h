#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

namespace tarvik {

// One try at the file's lock, or how a wait for it ended.
enum class LockState {
    Taken,
    Busy,       // another program holds it; after a wait: it kept it to the end
    Failed,     // locks fail here; errno says why
    Cancelled,  // the user stopped waiting
};

// Long enough for another window's write and fsync on a slow disk, short
// enough that a program holding the lock for good does not keep Save waiting.
inline constexpr std::chrono::seconds kLockWaitLimit{10};
inline constexpr std::chrono::milliseconds kLockPollInterval{10};

// How a save waits while another program holds the lock. The window shows
// that it waits and lets the user stop; without a window, it just polls.
class LockWait {
  public:
    virtual ~LockWait() = default;
    // Repeats `attempt` while it answers Busy, for as long as the wait lasts.
    // Returns the last answer, or Cancelled.
    virtual LockState wait(const QString& fileName, const std::function<LockState()>& attempt) = 0;
};

// How an append of one record ended.
struct AppendResult {
    enum class Outcome {
        Appended,        // the whole record is in the file and on the disk
        NotOpened,       // nothing written
        NotRegularFile,  // a FIFO, socket, device or folder: nothing written
        NotLocked,       // another program kept the lock, or locks fail here
        Cancelled,       // the user stopped waiting for the lock: nothing written
        NotWritten,      // the write was refused: nothing written
        TornRecordKept,  // the write was cut short or the sync failed; its bytes stay
        NotClosed,       // the record is on the disk, but closing failed
    };
    Outcome outcome = Outcome::Appended;
    int error = 0;  // errno of the failed step; 0 after a short write
    qint64 written = 0;
    qint64 recordStart = -1;  // TornRecordKept: where this save's bytes begin; -1 unknown
    bool fileShrunk = false;  // TornRecordKept: the file ended before them afterwards
};

// Appends `record` to the regular file `fileName` (created when missing) in
// one write, under an exclusive flock held until the record is synced, so
// that Tarvik windows saving to one file take turns. A failed append is
// never cut back: a program that takes no lock may have appended after it
// at any moment, and no call truncates only while the file is unchanged.
// Never blocks on a FIFO. `lockWait` null: waits for the lock a few seconds.
AppendResult AppendRecord(const QString& fileName, const QByteArray& record,
                          LockWait* lockWait = nullptr);

}  // namespace tarvik
