// Another program's hold on a report file's lock, for the save tests:
//
//   lock_holding_program flock|posix|ofd FILE
//
// Takes the lock over the whole file without waiting and prints "locked"
// (or "busy", ending with 3). At the line "release" on its input it gives
// the lock up and prints "released"; at the end of its input it ends.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

enum class Kind { Flock, Posix, Ofd };

bool Lock(int fd, Kind kind) {
    switch (kind) {
        case Kind::Flock:
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        case Kind::Posix:
            return ::lockf(fd, F_TLOCK, 0) == 0;
        case Kind::Ofd: {
            struct flock wholeFile = {};
            wholeFile.l_type = F_WRLCK;
            wholeFile.l_whence = SEEK_SET;
            return ::fcntl(fd, F_OFD_SETLK, &wholeFile) == 0;
        }
    }
    return false;
}

void Unlock(int fd, Kind kind) {
    switch (kind) {
        case Kind::Flock:
            ::flock(fd, LOCK_UN);
            break;
        case Kind::Posix:
            ::lockf(fd, F_ULOCK, 0);
            break;
        case Kind::Ofd: {
            struct flock wholeFile = {};
            wholeFile.l_type = F_UNLCK;
            wholeFile.l_whence = SEEK_SET;
            ::fcntl(fd, F_OFD_SETLK, &wholeFile);
            break;
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lock_holding_program flock|posix|ofd FILE\n");
        return 2;
    }
    const Kind kind = std::strcmp(argv[1], "flock") == 0   ? Kind::Flock
                      : std::strcmp(argv[1], "posix") == 0 ? Kind::Posix
                                                           : Kind::Ofd;
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[2]);
        return 2;
    }
    if (!Lock(fd, kind)) {
        std::printf("busy\n");
        return 3;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strcmp(line, "release\n") == 0) {
            Unlock(fd, kind);
            std::printf("released\n");
            std::fflush(stdout);
        }
    }
    ::close(fd);
    return 0;
}
