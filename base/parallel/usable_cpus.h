#pragma once

namespace tarvik {

// The CPUs this process may run on: its affinity mask, as taskset or a
// container's cpuset limits it, not the machine's count. At least 1.
unsigned UsableCpus();

}  // namespace tarvik
