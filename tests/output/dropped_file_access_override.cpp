#include "dropped_file_access_override.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvik::testing {
namespace {

__user_cap_header_struct ThisThread() { return {_LINUX_CAPABILITY_VERSION_3, 0}; }

void Check(long result, const char* call) {
    if (result != 0) {
        throw std::runtime_error(std::string(call) + " failed: " + std::strerror(errno));
    }
}

}  // namespace

DroppedFileAccessOverride::DroppedFileAccessOverride() {
    __user_cap_header_struct header = ThisThread();
    Check(syscall(SYS_capget, &header, saved_), "capget");
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
    std::memcpy(reduced, saved_, sizeof reduced);
    // Both capabilities are numbered below 32: the first word holds them.
    reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
    header = ThisThread();
    Check(syscall(SYS_capset, &header, reduced), "capset");
}

DroppedFileAccessOverride::~DroppedFileAccessOverride() {
    // The permitted set was never touched, so raising the effective set
    // back cannot be refused.
    __user_cap_header_struct header = ThisThread();
    syscall(SYS_capset, &header, saved_);
}

}  // namespace tarvik::testing
