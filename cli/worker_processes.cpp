/*
 * Spreads the indices below `count` over forked children and hands their results on in index
 * order. Each child takes its next index from a counter in shared memory and writes framed results
 * to its own pipe; the parent polls the pipes, cuts out whole frames and gives them to InOrder,
 * which calls `deliver` once for each index. `work` runs in the child, so just the bytes it
 * returns reach the parent. Without any child the parent does the work itself.
 */
#include "cli/worker_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace tarvik::cli {
namespace {

using Counter = std::atomic<std::size_t>;
// An atomic that falls back on a lock may keep it in memory private to each process, where it
// would not guard the shared mapping.
static_assert(Counter::is_always_lock_free, "the counter is shared between processes");

// One delivery on a child's pipe: the index, the length, then the bytes.
struct FrameHeader {
    // Sent as raw memory, which works because both ends are the same program on the same machine.
    std::uint64_t index;
    std::uint64_t size;
};

// A write to a pipe may take just part of the data, or be interrupted by a signal; the loop goes
// on from where it stopped.
bool WriteAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

struct Child {
    pid_t pid;
    int descriptor;  // the read end of its pipe; -1 once it closed
    QByteArray pending;
};

// What a child is on before it takes its first index.
constexpr std::size_t kNoIndex = SIZE_MAX;

[[noreturn]] void RunChild(int descriptor, Counter& next, Counter& taken, std::size_t count,
                           const std::function<QByteArray(std::size_t)>& work) {
    for (std::size_t index = next++; index < count; index = next++) {
        taken = index;
        const QByteArray bytes = work(index);
        const FrameHeader header{index, static_cast<std::uint64_t>(bytes.size())};
        // When a write fails, `taken` still names this index, so the parent counts it as lost once
        // the pipe closes.
        if (!WriteAll(descriptor, reinterpret_cast<const char*>(&header), sizeof header) ||
            !WriteAll(descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
            break;
        }
    }
    // No exit handlers: they belong to the parent.
    ::_exit(0);
}

// The indices' results until they are handed on in order.
class InOrder {
  public:
    InOrder(std::size_t count,
            const std::function<void(std::size_t, std::optional<QByteArray>)>& deliver)
        : results_(count), state_(count, State::Pending), deliver_(deliver) {}

    // A result waits until all before it are settled: if 1 arrives before 0, nothing is delivered
    // until 0 arrives or is lost, then both go out. An index out of range or already settled is
    // ignored.
    void arrived(std::size_t index, QByteArray bytes) {
        if (index >= state_.size() || state_[index] != State::Pending) return;
        results_[index] = std::move(bytes);
        state_[index] = State::Arrived;
        handOn();
    }
    void lost(std::size_t index) {
        if (index >= state_.size() || state_[index] != State::Pending) return;
        state_[index] = State::Lost;
        handOn();
    }
    void loseTheRest() {
        for (std::size_t index = next_; index < state_.size(); ++index) lost(index);
    }

  private:
    enum class State : unsigned char { Pending, Arrived, Lost };

    void handOn() {
        for (; next_ < state_.size() && state_[next_] != State::Pending; ++next_) {
            if (state_[next_] == State::Arrived) {
                deliver_(next_, std::exchange(results_[next_], QByteArray()));
            } else {
                deliver_(next_, std::nullopt);
            }
        }
    }

    std::vector<QByteArray> results_;
    std::vector<State> state_;
    // Everything below this index has been delivered.
    std::size_t next_ = 0;
    const std::function<void(std::size_t, std::optional<QByteArray>)>& deliver_;
};

// Takes every whole frame off the front of `pending`.
std::size_t TakeFrames(QByteArray& pending, InOrder& results) {
    std::size_t taken = 0;
    qsizetype offset = 0;
    for (;;) {
        const auto left = static_cast<std::size_t>(pending.size() - offset);
        if (left < sizeof(FrameHeader)) break;
        FrameHeader header;
        std::memcpy(&header, pending.constData() + offset, sizeof header);
        // Subtracting from `left`, which is at least the header's size here, cannot wrap around as
        // adding to a huge size could. With 30 bytes pending and a first frame of 16 + 5, one
        // frame is taken and 9 bytes wait for the next read.
        if (left - sizeof header < header.size) break;
        results.arrived(header.index, pending.mid(offset + static_cast<qsizetype>(sizeof header),
                                                  static_cast<qsizetype>(header.size)));
        ++taken;
        offset += static_cast<qsizetype>(sizeof header + header.size);
    }
    pending.remove(0, offset);
    return taken;
}

}  // namespace

void RunInProcesses(
    std::size_t count, unsigned processes, const std::function<QByteArray(std::size_t)>& work,
    const std::function<void(std::size_t index, std::optional<QByteArray>)>& deliver,
    const std::function<void(std::size_t delivered)>& progress) {
    if (count == 0) return;
    InOrder results(count, deliver);
    // The range of 1 to `count` is valid because a count of 0 has returned above: 8 processes for
    // 3 indices become 3.
    const std::size_t wanted = std::clamp<std::size_t>(processes, 1, count);
    const std::size_t mapped = sizeof(Counter) * (1 + wanted);
    // The next index to take, then the index each child is on, so that a
    // child that dies is known to have lost it.
    void* shared =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::vector<Child> children;
    Counter* taken = nullptr;
    if (shared != MAP_FAILED) {
        Counter& next = *new (shared) Counter(0);
        taken = static_cast<Counter*>(shared) + 1;
        for (std::size_t i = 0; i < wanted; ++i) {
            new (taken + i) Counter(kNoIndex);
            int ends[2];
            // The parent closes its copy of the write end right after the fork, before the next
            // child could inherit it; otherwise the pipe would not report its end when this child
            // exits. A failure here keeps the children already started.
            if (::pipe2(ends, O_CLOEXEC) != 0) break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ends[0]);
                for (const Child& sibling : children) ::close(sibling.descriptor);
                RunChild(ends[1], next, taken[i], count, work);
            }
            ::close(ends[1]);
            if (pid < 0) {
                ::close(ends[0]);
                break;
            }
            children.push_back({pid, ends[0], {}});
        }
    }
    if (children.empty()) {
        for (std::size_t index = 0; index < count; ++index) {
            results.arrived(index, work(index));
            progress(index + 1);
        }
    }

    std::size_t delivered = 0;
    for (;;) {
        std::vector<pollfd> open;
        for (const Child& child : children) {
            if (child.descriptor >= 0) open.push_back({child.descriptor, POLLIN, 0});
        }
        if (open.empty()) break;
        constexpr int kProgressEveryMs = 100;
        // The timeout lets `progress` be called even while no child delivers. After an interrupted
        // poll each revents is still 0, so the loop below reads nothing.
        if (::poll(open.data(), open.size(), kProgressEveryMs) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < children.size(); ++i) {
            Child& child = children[i];
            const auto polled = std::find_if(open.begin(), open.end(), [&](const pollfd& entry) {
                return entry.fd == child.descriptor;
            });
            if (polled == open.end() || polled->revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(child.descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // The child has finished or died. After a normal finish taken[i] names its last index,
            // which has arrived already, and kNoIndex lies out of range; lost() ignores both.
            if (got <= 0) {
                ::close(child.descriptor);
                child.descriptor = -1;
                // Every whole frame is in: what it was on is lost.
                results.lost(taken[i].load());
                continue;
            }
            child.pending.append(buffer, got);
            delivered += TakeFrames(child.pending, results);
        }
        progress(delivered);
    }
    for (const Child& child : children) {
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Settles the indices that no child took or delivered, for instance when all the children died
    // early.
    results.loseTheRest();
    if (shared != MAP_FAILED) ::munmap(shared, mapped);
}

}  // namespace tarvik::cli
