#pragma once

#include <linux/capability.h>

namespace tarvik::testing {

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of this thread's
// effective capabilities while it lives, so that file permissions hold for
// root too (tests run as root in CI). Without those capabilities it changes
// nothing. Restores the earlier set when it goes.
class DroppedFileAccessOverride {
  public:
    DroppedFileAccessOverride();
    ~DroppedFileAccessOverride();
    DroppedFileAccessOverride(const DroppedFileAccessOverride&) = delete;
    DroppedFileAccessOverride& operator=(const DroppedFileAccessOverride&) = delete;

  private:
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
};

}  // namespace tarvik::testing
