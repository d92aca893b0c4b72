// Work shared out to child processes: every index once and in order, each as
// soon as the ones before it are in, and a child that dies loses only the
// index it was on.

#include "cli/worker_processes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarvik::cli {
namespace {

QByteArray Work(std::size_t index) {
    // Big enough that one delivery spans many reads of the pipe.
    return QByteArray::number(static_cast<qulonglong>(index)) + QByteArray(70000, 'x');
}

// What RunInProcesses handed on, checking that each index came once and in
// order.
std::vector<std::optional<QByteArray>> Collect(std::size_t count, unsigned processes,
                                               const std::function<QByteArray(std::size_t)>& work,
                                               std::size_t* lastDelivered = nullptr) {
    std::vector<std::optional<QByteArray>> results;
    RunInProcesses(
        count, processes, work,
        [&](std::size_t index, std::optional<QByteArray> result) {
            EXPECT_EQ(index, results.size());
            results.push_back(std::move(result));
        },
        [&](std::size_t delivered) {
            if (lastDelivered != nullptr) *lastDelivered = delivered;
        });
    return results;
}

TEST(WorkerProcesses, EveryIndexComesBackInOrder) {
    for (const unsigned processes : {1u, 4u, 64u}) {
        SCOPED_TRACE(processes);
        std::size_t lastDelivered = 0;
        const auto results = Collect(37, processes, Work, &lastDelivered);
        ASSERT_EQ(results.size(), 37u);
        for (std::size_t i = 0; i < results.size(); ++i) {
            ASSERT_TRUE(results[i].has_value()) << i;
            EXPECT_EQ(*results[i], Work(i)) << i;
        }
        EXPECT_EQ(lastDelivered, 37u);
    }
    EXPECT_TRUE(Collect(0, 4, Work).empty());
}

TEST(WorkerProcesses, AChildThatDiesLosesOnlyItsIndex) {
    const auto results = Collect(20, 3, [](std::size_t index) {
        if (index == 5) ::_exit(3);  // as a crash in a library would end it
        return Work(index);
    });
    ASSERT_EQ(results.size(), 20u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].has_value(), i != 5) << i;
        if (results[i]) {
            EXPECT_EQ(*results[i], Work(i));
        }
    }
}

TEST(WorkerProcesses, AnIndexIsHandedOnBeforeTheLastIsDone) {
    // The last index waits until the first has reached this process; were
    // the results held back to the end, it would give up waiting and say so.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::vector<std::size_t> handed;
    RunInProcesses(
        3, 3,
        [&](std::size_t index) {
            if (index == 2) {
                pollfd first{ends[0], POLLIN, 0};
                if (::poll(&first, 1, 60000) != 1) return QByteArray("never handed on");
            }
            return Work(index);
        },
        [&](std::size_t index, std::optional<QByteArray> result) {
            ASSERT_TRUE(result.has_value()) << index;
            EXPECT_EQ(*result, Work(index));
            handed.push_back(index);
            if (index == 0) (void)!::write(ends[1], "x", 1);
        },
        [](std::size_t) {});
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace tarvik::cli
