// Work shared out to child processes: every index once, in its place, and a
// child that dies loses only the index it was on.

#include "cli/worker_processes.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tarvik::cli {
namespace {

QByteArray Work(std::size_t index) {
    // Big enough that one delivery spans many reads of the pipe.
    return QByteArray::number(static_cast<qulonglong>(index)) + QByteArray(70000, 'x');
}

TEST(WorkerProcesses, EveryIndexComesBackInItsPlace) {
    for (const unsigned processes : {1u, 4u, 64u}) {
        SCOPED_TRACE(processes);
        std::size_t lastDelivered = 0;
        const auto results = RunInProcesses(
            37, processes, Work, [&](std::size_t delivered) { lastDelivered = delivered; });
        ASSERT_EQ(results.size(), 37u);
        for (std::size_t i = 0; i < results.size(); ++i) {
            ASSERT_TRUE(results[i].has_value()) << i;
            EXPECT_EQ(*results[i], Work(i)) << i;
        }
        EXPECT_EQ(lastDelivered, 37u);
    }
    EXPECT_TRUE(RunInProcesses(0, 4, Work, [](std::size_t) {}).empty());
}

TEST(WorkerProcesses, AChildThatDiesLosesOnlyItsIndex) {
    const auto results = RunInProcesses(
        20, 3,
        [](std::size_t index) {
            if (index == 5) ::_exit(3);  // as a crash in a library would end it
            return Work(index);
        },
        [](std::size_t) {});
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].has_value(), i != 5) << i;
        if (results[i]) {
            EXPECT_EQ(*results[i], Work(i));
        }
    }
}

}  // namespace
}  // namespace tarvik::cli
