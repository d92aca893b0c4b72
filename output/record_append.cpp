#include "output/record_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <thread>
#include <utility>

namespace tarvik {
namespace {

using Outcome = AppendResult::Outcome;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that the caller learns how it went.
    int close() { return ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

// Without a window: polls until the limit.
class PollingLockWait : public LockWait {
  public:
    LockState wait(const QString&, const std::function<LockState()>& attempt) override {
        const auto deadline = std::chrono::steady_clock::now() + kLockWaitLimit;
        LockState state = attempt();
        while (state == LockState::Busy && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kLockPollInterval);
            state = attempt();
        }
        return state;
    }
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

LockState TryLock(int fd) {
    if (TEMP_FAILURE_RETRY(::flock(fd, LOCK_EX | LOCK_NB)) == 0) return LockState::Taken;
    return errno == EWOULDBLOCK ? LockState::Busy : LockState::Failed;
}

// A torn record stays where it is: only says where. O_APPEND put it at the
// end of the file as it was then, and the offset ends right after it.
void NameTornRecord(int fd, AppendResult& result) {
    result.outcome = Outcome::TornRecordKept;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) return;
    result.recordStart = end - result.written;
    struct stat status = {};
    result.fileShrunk = ::fstat(fd, &status) == 0 && status.st_size < end;
}

}  // namespace

AppendResult AppendRecord(const QString& fileName, const QByteArray& record, LockWait* lockWait) {
    AppendResult result;
    const QByteArray path = QFile::encodeName(fileName);
    Descriptor file(OpenForAppend(path));
    if (file.get() < 0) {
        result.error = errno;
        result.outcome =
            IsOtherThanRegularFile(path) ? Outcome::NotRegularFile : Outcome::NotOpened;
        return result;
    }
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0) {
        result.error = errno;
        result.outcome = Outcome::NotOpened;
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.outcome = Outcome::NotRegularFile;
        return result;
    }
    // errno is kept at once: the wait may run the window's events meanwhile.
    const auto attempt = [&] {
        const LockState state = TryLock(file.get());
        if (state == LockState::Failed) result.error = errno;
        return state;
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
            result.outcome = Outcome::NotLocked;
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
        NameTornRecord(file.get(), result);
        return result;
    }
    // The confirmation promises the record is kept, so it must reach the disk first.
    if (TEMP_FAILURE_RETRY(::fsync(file.get())) != 0) {
        result.error = errno;
        NameTornRecord(file.get(), result);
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
