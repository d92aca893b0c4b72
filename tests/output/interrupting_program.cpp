// Linked into a save_writer build so that the report file's first write or
// fsync is interrupted at a known moment: another program changes the file
// right then, and the call fails. These definitions take the place of libc's
// for this executable, which LD_PRELOAD cannot do under ASan. Chosen by
// TARVIK_INTERRUPT:
//
//   fsync-after-append   the other program appends its line, then fsync fails with EIO
//   fsync-after-shrink   the other program empties the file, then fsync fails with EIO
//   fsync                fsync fails with EIO and nobody else acts
//   write-after-append   the other program appends its line, then a file size limit
//                        lets only half of the write through
//   fsync-always         every fsync fails with EIO and nobody else acts
//   write-after-replace  the other program saves a new file holding its line over
//                        the report's name, as editors do; the write goes through whole
//   fsync-then-late-append, write-then-late-append
//                        fsync fails, or half of the write goes through, and the
//                        other program appends its line at the worst moment after
//                        that: just before the saver next cuts the file or, failing
//                        that, closes it
//
// Apart from fsync-always, only the first call on a regular file is
// interrupted: the helper writes nothing else to one, its output goes to pipes.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "writer_record.h"

namespace {

bool interrupted = false;
// The saver's descriptor while a late append is due on it.
int lateAppendFd = -1;

// True once, for the first call on a regular file, when `call` is the one
// TARVIK_INTERRUPT picks.
bool InterruptsNow(int fd, std::string_view call) {
    const char* plan = std::getenv("TARVIK_INTERRUPT");
    if (plan == nullptr || !std::string_view(plan).starts_with(call)) return false;
    if (interrupted && !std::string_view(plan).ends_with("-always")) return false;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    interrupted = true;
    if (std::string_view(plan).ends_with("-late-append")) lateAppendFd = fd;
    return true;
}

bool PlanEndsWith(std::string_view act) {
    return std::string_view(std::getenv("TARVIK_INTERRUPT")).ends_with(act);
}

[[noreturn]] void Abandon(const char* step) {
    std::perror(step);
    std::_Exit(3);
}

// The other program: its own descriptor on the same file, no lock.
void OtherProgramAppends(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const std::string_view line = tarvik::testing::kOtherProgramLine;
    if (other < 0 ||
        ::syscall(SYS_write, other, line.data(), line.size()) != ssize_t(line.size()) ||
        ::syscall(SYS_close, other) != 0) {
        Abandon("other program's append");
    }
}

// A new file over the name of the one open as `fd`.
void OtherProgramSavesOver(int fd) {
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
    if (length <= 0) Abandon("readlink");
    const std::string path(name, std::size_t(length));
    const std::string next = path + ".new";
    const int other = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const std::string_view line = tarvik::testing::kOtherProgramLine;
    if (other < 0 ||
        ::syscall(SYS_write, other, line.data(), line.size()) != ssize_t(line.size()) ||
        ::syscall(SYS_close, other) != 0 || ::rename(next.c_str(), path.c_str()) != 0) {
        Abandon("other program's save");
    }
}

void OtherProgramActs(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (PlanEndsWith("-after-replace")) {
        OtherProgramSavesOver(fd);
    } else if (PlanEndsWith("-after-append")) {
        OtherProgramAppends(fd);
    } else if (PlanEndsWith("-shrink")) {
        // As log rotation by copy and truncate does.
        if (::truncate(path.c_str(), 0) != 0) Abandon("other program's truncate");
    }
}

void LateAppendIfDue(int fd) {
    if (fd != lateAppendFd) return;
    lateAppendFd = -1;
    // The other program is another process: the size limit that cut the
    // saver short is not its own.
    rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) Abandon("getrlimit");
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Abandon("setrlimit");
    OtherProgramAppends(fd);
}

}  // namespace

extern "C" int ftruncate(int fd, off_t length) {
    LateAppendIfDue(fd);
    return static_cast<int>(::syscall(SYS_ftruncate, fd, length));
}

extern "C" int close(int fd) {
    LateAppendIfDue(fd);
    return static_cast<int>(::syscall(SYS_close, fd));
}

extern "C" int fsync(int fd) {
    if (!InterruptsNow(fd, "fsync")) return static_cast<int>(::syscall(SYS_fsync, fd));
    OtherProgramActs(fd);
    errno = EIO;
    return -1;
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (InterruptsNow(fd, "write")) {
        OtherProgramActs(fd);
        if (PlanEndsWith("-after-replace")) return ::syscall(SYS_write, fd, data, size);
        struct stat status = {};
        rlimit limit = {};
        if (::fstat(fd, &status) != 0 || ::getrlimit(RLIMIT_FSIZE, &limit) != 0) Abandon("fstat");
        limit.rlim_cur = static_cast<rlim_t>(status.st_size) + size / 2;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Abandon("setrlimit");
    }
    return ::syscall(SYS_write, fd, data, size);
}
