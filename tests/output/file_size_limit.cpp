/*
 * The constructor saves the signal action and limit it replaces, and the destructor puts them back
 * in reverse order.
 */
#include "file_size_limit.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvik::testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGXFSZ, &ignore, &savedAction_) != 0 ||
        getrlimit(RLIMIT_FSIZE, &savedLimit_) != 0) {
        throw std::runtime_error(std::string("file size limit: ") + std::strerror(errno));
    }
    rlimit limited = savedLimit_;
    // Lowering the hard limit too could not be undone without privilege.
    limited.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        // The destructor does not run when the constructor throws.
        sigaction(SIGXFSZ, &savedAction_, nullptr);
        throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
    }
}

FileSizeLimit::~FileSizeLimit() {
    // Raising the soft limit back up to the unchanged hard limit is always allowed.
    setrlimit(RLIMIT_FSIZE, &savedLimit_);
    // Comes last, so that SIGXFSZ stays ignored while the low limit holds.
    sigaction(SIGXFSZ, &savedAction_, nullptr);
}

}  // namespace tarvik::testing
