#include "output/record_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "base/file_name_bytes.h"

namespace tarvik {
namespace {

using Outcome = AppendResult::Outcome;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now, so that the caller learns how it went.
    int close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

// O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
int OpenForAppend(const QByteArray& path) {
    return TEMP_FAILURE_RETRY(::open(
        path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
}

bool IsOtherThanRegularFile(const QByteArray& path) {
    struct stat status = {};
    return ::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Opens the path into `file`, or says in `result` why it cannot be appended to.
bool OpenRegularFile(const QByteArray& path, Descriptor& file, AppendResult& result) {
    file.reset(OpenForAppend(path));
    if (file.get() < 0) {
        result.error = errno;
        result.outcome =
            IsOtherThanRegularFile(path) ? Outcome::NotRegularFile : Outcome::NotOpened;
        return false;
    }
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0) {
        result.error = errno;
        result.outcome = Outcome::NotOpened;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        result.outcome = Outcome::NotRegularFile;
        return false;
    }
    return true;
}

// Both kinds, since Linux keeps flock and POSIX record locks apart: the
// flock for Tarvik and programs that flock, the open file description lock
// for those that use fcntl or lockf. Never holds one while it waits for the
// other, so that a program taking them in the other order is not kept out.
LockState TryLock(int fd) {
    if (TEMP_FAILURE_RETRY(::flock(fd, LOCK_EX | LOCK_NB)) != 0) {
        return errno == EWOULDBLOCK ? LockState::Busy : LockState::Failed;
    }
    struct flock wholeFile = {};
    wholeFile.l_type = F_WRLCK;
    wholeFile.l_whence = SEEK_SET;  // from byte 0 to any end the file gets
    if (TEMP_FAILURE_RETRY(::fcntl(fd, F_OFD_SETLK, &wholeFile)) == 0) return LockState::Taken;
    const int error = errno;
    ::flock(fd, LOCK_UN);
    errno = error;
    return error == EAGAIN || error == EACCES ? LockState::Busy : LockState::Failed;
}

// Whether the path still leads to the open file: another program may have
// saved a new file over it (rename) or removed it meanwhile.
bool PathLeadsTo(const QByteArray& path, int fd) {
    struct stat atPath = {};
    struct stat open = {};
    return ::stat(path.constData(), &atPath) == 0 && ::fstat(fd, &open) == 0 &&
           atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
}

// A record that failed after its write stays where it is: only says where.
// O_APPEND put it at the end of the file as it was then, and the offset
// ends right after it.
void NameKeptRecord(int fd, Outcome outcome, AppendResult& result) {
    result.outcome = outcome;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) return;
    result.recordStart = end - result.written;
    struct stat status = {};
    result.fileShrunk = ::fstat(fd, &status) == 0 && status.st_size < end;
}

}  // namespace

LockState PollingLockWait::wait(const QString& fileName,
                                const std::function<LockState()>& attempt) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kLockWaitLimit;
    bool announced = !announce_;
    LockState state = attempt();
    while (state == LockState::Busy && std::chrono::steady_clock::now() < deadline) {
        if (!announced && std::chrono::steady_clock::now() >= start + kQuietLockWait) {
            announced = true;
            announce_(fileName);
        }
        std::this_thread::sleep_for(kLockPollInterval);
        state = attempt();
    }
    return state;
}

AppendResult AppendRecord(const QString& fileName, const QByteArray& record, LockWait* lockWait) {
    AppendResult result;
    // The name's own bytes, also those that are not UTF-8 (QFile::encodeName
    // would turn them into U+FFFD and write to another file).
    const QByteArray path = EncodeFileName(fileName);
    Descriptor file;
    if (!OpenRegularFile(path, file, result)) return result;
    // A file saved over the name while the save waited has no lock of ours:
    // opens the new one and tries again. errno and why the name cannot be
    // followed are kept at once: the wait may run the window's events meanwhile.
    int reopened = 0;
    bool cannotFollow = false;
    const auto attempt = [&] {
        for (;;) {
            const LockState state = TryLock(file.get());
            if (state == LockState::Failed) result.error = errno;
            if (state != LockState::Taken || PathLeadsTo(path, file.get())) return state;
            if (++reopened > kReopenLimit) {
                result.outcome = Outcome::KeptReplacing;
                cannotFollow = true;
                return LockState::Failed;
            }
            if (!OpenRegularFile(path, file, result)) {
                cannotFollow = true;
                return LockState::Failed;
            }
        }
    };
    LockState lock = attempt();
    if (lock == LockState::Busy) {
        PollingLockWait polling;
        lock = (lockWait ? *lockWait : polling).wait(fileName, attempt);
    }
    switch (lock) {
        case LockState::Taken:
            break;
        case LockState::Cancelled:
            result.outcome = Outcome::Cancelled;
            return result;
        case LockState::Busy:
            result.error = EWOULDBLOCK;
            result.outcome = Outcome::NotLocked;
            return result;
        case LockState::Failed:
            if (!cannotFollow) result.outcome = Outcome::NotLocked;
            return result;
    }

    // One write: another program appending meanwhile lands before or after
    // the record, never inside it.
    const ssize_t written =
        TEMP_FAILURE_RETRY(::write(file.get(), record.constData(), record.size()));
    if (written < 0) {
        result.error = errno;
        result.outcome = Outcome::NotWritten;
        return result;
    }
    result.written = written;
    if (written != record.size()) {
        NameKeptRecord(file.get(), Outcome::TornRecordKept, result);
        return result;
    }
    // The confirmation promises the record is kept, so it must reach the disk first.
    if (TEMP_FAILURE_RETRY(::fsync(file.get())) != 0) {
        result.error = errno;
        NameKeptRecord(file.get(), Outcome::NotSynced, result);
        return result;
    }
    // A program that saves over the name takes no lock: it may have done so
    // after the look above.
    if (!PathLeadsTo(path, file.get())) {
        result.outcome = Outcome::ReplacedMeanwhile;
        return result;
    }
    // Closing also gives up the lock. Linux closes the descriptor even when
    // close reports EINTR, and the record is already synced then.
    if (file.close() != 0 && errno != EINTR) {
        result.error = errno;
        result.outcome = Outcome::NotClosed;
    }
    return result;
}

}  // namespace tarvik
