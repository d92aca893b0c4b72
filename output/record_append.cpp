#include "output/record_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace tarvik {
namespace {

using Outcome = AppendResult::Outcome;

// Long enough for another window's write and fsync on a slow disk, short
// enough that a program holding the lock for good does not freeze the window.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(10);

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

// O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
// Read access is only wanted to check the file's tail before cutting back.
int OpenForAppend(const QByteArray& path) {
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = TEMP_FAILURE_RETRY(::open(path.constData(), O_RDWR | flags, 0666));
    if (fd >= 0 || errno != EACCES) return fd;
    return TEMP_FAILURE_RETRY(::open(path.constData(), O_WRONLY | flags, 0666));
}

bool IsOtherThanRegularFile(const QByteArray& path) {
    struct stat status = {};
    return ::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool LockWithinWait(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

// Takes this save's bytes off the end again, but only while the file still
// ends with exactly them: whatever another program appended after them, or
// a file it shrank meanwhile, stays as it is. Fills in the result either way.
void UndoOwnBytes(int fd, const QByteArray& ownBytes, AppendResult& result) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    const off_t start = end - ownBytes.size();
    result.recordStart = start;
    result.outcome = Outcome::TornRecordKept;
    struct stat status = {};
    if (end < 0 || ::fstat(fd, &status) != 0) {
        result.undoError = errno;
        return;
    }
    if (status.st_size != end) return;
    QByteArray tail(ownBytes.size(), Qt::Uninitialized);
    const ssize_t read = TEMP_FAILURE_RETRY(::pread(fd, tail.data(), tail.size(), start));
    if (read < 0) {
        result.undoError = errno;
        return;
    }
    if (tail.left(read) != ownBytes) return;
    if (TEMP_FAILURE_RETRY(::ftruncate(fd, start)) != 0) {
        result.undoError = errno;
        return;
    }
    result.outcome = Outcome::Undone;
    result.recordStart = -1;
}

}  // namespace

AppendResult AppendRecord(const QString& fileName, const QByteArray& record) {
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
    if (!LockWithinWait(file.get())) {
        result.error = errno;
        result.outcome = Outcome::NotLocked;
        return result;
    }

    // One write: another program appending meanwhile lands before or after
    // the record, never inside it.
    const ssize_t written =
        TEMP_FAILURE_RETRY(::write(file.get(), record.constData(), record.size()));
    if (written < 0) {
        result.error = errno;
        result.outcome = Outcome::Undone;  // a refused write leaves nothing
        return result;
    }
    result.written = written;
    if (written != record.size()) {
        UndoOwnBytes(file.get(), record.left(written), result);
        return result;
    }
    // The confirmation promises the record is kept, so it must reach the disk first.
    if (TEMP_FAILURE_RETRY(::fsync(file.get())) != 0) {
        result.error = errno;
        UndoOwnBytes(file.get(), record, result);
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
