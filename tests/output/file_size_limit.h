#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tarvik::testing {

// Sets the process's file size limit while it lives, so that a write past
// that size is cut short; SIGXFSZ is ignored meanwhile, so the refused write
// fails with EFBIG instead of ending the test. Restores both when it goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit savedLimit_ = {};
    struct sigaction savedAction_ = {};
};

}  // namespace tarvik::testing
