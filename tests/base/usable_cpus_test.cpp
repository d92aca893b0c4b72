// The CPU count follows the affinity mask that taskset sets, and the chunk
// helper keeps to it: run in a child process under taskset, on CPUs this
// test may use.

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int> OwnCpus() {
    cpu_set_t set;
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// What the probe printed under `taskset -c <cpus>`.
std::string ProbeOn(const std::string& cpus) {
    const std::string command = "taskset -c " + cpus + " " TARVIK_USABLE_CPUS_PROBE " 2>&1";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "popen failed";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    return out;
}

TEST(UsableCpus, TwoUnderTasksetOfTwoCpus) {
    const std::vector<int> cpus = OwnCpus();
    if (cpus.size() < 2) GTEST_SKIP() << "this test may run on one CPU only";
    const std::string out = ProbeOn(std::to_string(cpus[0]) + ',' + std::to_string(cpus[1]));
    EXPECT_EQ(out, "2 2\n");
}

TEST(UsableCpus, OneThreadUnderTasksetOfOneCpu) {
    const std::vector<int> cpus = OwnCpus();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(ProbeOn(std::to_string(cpus[0])), "1 1\n");
}

}  // namespace
