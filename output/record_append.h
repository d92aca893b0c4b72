#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <utility>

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
// Short enough to go unnoticed as a pause, long enough that a lock held only
// for another save's write and fsync is never announced.
inline constexpr std::chrono::milliseconds kQuietLockWait{250};
// How often a save follows the file's name to a new file (another program
// saved over it, as editors do, while the save waited) before it gives up.
inline constexpr int kReopenLimit = 5;

// How a save waits while another program holds the lock. The window shows
// that it waits and lets the user stop; without a window, it polls.
class LockWait {
  public:
    virtual ~LockWait() = default;
    // Repeats `attempt` while it answers Busy, for as long as the wait lasts.
    // Returns the last answer, or Cancelled.
    virtual LockState wait(const QString& fileName, const std::function<LockState()>& attempt) = 0;
};

// Without a window: polls until the limit. `announce`, when set, is called
// once if the lock stays busy past the quiet wait.
class PollingLockWait : public LockWait {
  public:
    explicit PollingLockWait(std::function<void(const QString& fileName)> announce = {})
        : announce_(std::move(announce)) {}

    LockState wait(const QString& fileName, const std::function<LockState()>& attempt) override;

  private:
    std::function<void(const QString&)> announce_;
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
        TornRecordKept,  // the write was cut short; its bytes stay
        NotSynced,       // the whole record was written, but the sync failed; it stays
        NotClosed,       // the record is on the disk, but closing failed
        // Another program kept putting new files at the name while the save
        // waited for their locks: nothing written.
        KeptReplacing,
        // The whole record went to the file, but the name no longer leads to it.
        ReplacedMeanwhile,
    };
    Outcome outcome = Outcome::Appended;
    int error = 0;  // errno of the failed step; 0 after a short write
    qint64 written = 0;
    // TornRecordKept, NotSynced: where this save's bytes begin (-1 unknown), and
    // whether the file ended before them afterwards.
    qint64 recordStart = -1;
    bool fileShrunk = false;
};

// Appends `record` to the regular file `fileName` (created when missing) in
// one write, under an exclusive flock and a write lock over the whole file
// (open file description lock, which POSIX record locks see) held until the
// record is synced, so that Tarvik windows and programs using either kind of
// lock take turns. Once it holds the locks it follows the name to the file
// there now, should another program have saved a new one over it; a record
// whose file no longer has the name is not called appended. A failed append is
// never cut back: a program that takes no lock may have appended after it
// at any moment, and no call truncates only while the file is unchanged.
// Never blocks on a FIFO. `lockWait` null: waits for the lock a few seconds.
AppendResult AppendRecord(const QString& fileName, const QByteArray& record,
                          LockWait* lockWait = nullptr);

}  // namespace tarvik
