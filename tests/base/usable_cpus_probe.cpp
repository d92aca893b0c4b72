// Prints UsableCpus() and how many threads the chunk helper ran 64 chunks on
// when left to choose: "<cpus> <threads>".

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"

int main() {
    std::mutex mutex;
    std::set<std::thread::id> used;
    tarvik::ChunkedRead read({});
    read.run(64, [&](std::size_t, unsigned) {
        // Long enough that every started thread gets a chunk.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::lock_guard lock(mutex);
        used.insert(std::this_thread::get_id());
    });
    std::printf("%u %zu\n", tarvik::UsableCpus(), used.size());
    return 0;
}
