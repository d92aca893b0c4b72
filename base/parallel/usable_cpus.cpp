#include "base/parallel/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace tarvik {

unsigned UsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    // More CPUs than a cpu_set_t holds: the machine's count is the best guess.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tarvik
