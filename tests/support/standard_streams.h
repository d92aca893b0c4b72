#pragma once

// Qt gives a child its input through a pipe whose end it moves onto fd 0 with
// dup2; when this process was started with fd 0 closed, the pipe itself gets
// fd 0, dup2 leaves its close-on-exec flag, and the child starts with no input
// at all. Filling closed standard descriptors with /dev/null first keeps a
// child that waits for its orders on standard input working however the test
// was started.

#include <fcntl.h>

#include <cerrno>

namespace tarvik::testing {

inline void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // open() takes the lowest free descriptor, which is this one.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            static_cast<void>(open("/dev/null", O_RDWR));
    }
}

}  // namespace tarvik::testing
