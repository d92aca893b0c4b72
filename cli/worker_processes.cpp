/*
 * Shares numbered work among forked children and collects the resulting bytes in the parent. A
 * counter in shared memory hands out the indices, and each child sends its results as frames down
 * a pipe of its own. The parent polls the pipes, cuts whole frames out of what has arrived and
 * reaps the children once the pipes have closed. It has to keep reading while they work, because a
 * child blocks when its pipe is full.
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

namespace tarvik::cli {
namespace {

using Counter = std::atomic<std::size_t>;
// An atomic that is not lock-free may rely on a lock in each process's own memory, which would not
// hold between processes.
static_assert(Counter::is_always_lock_free, "the counter is shared between processes");

// One delivery on a child's pipe: the index, the length, then the bytes.
struct FrameHeader {
    // Sent as raw memory, which works because both ends are the same program. The header takes 16
    // bytes, so a 5-byte result travels as 21.
    std::uint64_t index;
    std::uint64_t size;
};

bool WriteAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        // write may accept only part of the data, so the loop goes on from where it stopped.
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

[[noreturn]] void RunChild(int descriptor, Counter& next, std::size_t count,
                           const std::function<QByteArray(std::size_t)>& work) {
    // The atomic increment gives each index to one child only. Each child stops on a number past
    // the end: 10 items and 3 children leave the counter at 13.
    for (std::size_t index = next++; index < count; index = next++) {
        const QByteArray bytes = work(index);
        const FrameHeader header{index, static_cast<std::uint64_t>(bytes.size())};
        // Empty bytes still send a header, so the parent can tell an empty result from one never
        // delivered.
        if (!WriteAll(descriptor, reinterpret_cast<const char*>(&header), sizeof header) ||
            !WriteAll(descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
            break;
        }
    }
    // No exit handlers: they belong to the parent.
    ::_exit(0);
}

// Takes every whole frame off the front of `pending`.
std::size_t TakeFrames(QByteArray& pending, std::vector<std::optional<QByteArray>>& results) {
    std::size_t taken = 0;
    while (static_cast<std::size_t>(pending.size()) >= sizeof(FrameHeader)) {
        FrameHeader header;
        // Copied out because the buffer's start need not be aligned for a FrameHeader.
        std::memcpy(&header, pending.constData(), sizeof header);
        const std::size_t frame = sizeof header + header.size;
        // An incomplete frame waits for the next read: of 30 bytes with a 21-byte frame in front,
        // 9 stay.
        if (static_cast<std::size_t>(pending.size()) < frame) break;
        if (header.index < results.size()) {
            results[header.index] = pending.mid(static_cast<qsizetype>(sizeof header),
                                                static_cast<qsizetype>(header.size));
            ++taken;
        }
        pending.remove(0, static_cast<qsizetype>(frame));
    }
    return taken;
}

}  // namespace

std::vector<std::optional<QByteArray>> RunInProcesses(
    std::size_t count, unsigned processes, const std::function<QByteArray(std::size_t)>& work,
    const std::function<void(std::size_t delivered)>& progress) {
    std::vector<std::optional<QByteArray>> results(count);
    // Also keeps the clamp below valid, whose upper bound must not be under 1.
    if (count == 0) return results;
    void* shared =
        ::mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::vector<Child> children;
    if (shared != MAP_FAILED) {
        Counter& next = *new (shared) Counter(0);
        const std::size_t wanted = std::clamp<std::size_t>(processes, 1, count);
        for (std::size_t i = 0; i < wanted; ++i) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ends[0]);
                // Forking copied the read ends of earlier siblings. Their write ends are already
                // closed in the parent, so each child is its pipe's only writer and its end shows
                // as end of file.
                for (const Child& sibling : children) ::close(sibling.descriptor);
                RunChild(ends[1], next, count, work);
            }
            ::close(ends[1]);
            if (pid < 0) {
                ::close(ends[0]);
                break;
            }
            children.push_back({pid, ends[0], {}});
        }
    }
    // The loop below then finds no pipe to wait for and ends at once.
    if (children.empty()) {
        for (std::size_t index = 0; index < count; ++index) {
            results[index] = work(index);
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
        // The timeout lets progress be called even while no child delivers. After an interrupted
        // poll, revents are still 0 and nothing is read.
        if (::poll(open.data(), open.size(), kProgressEveryMs) < 0 && errno != EINTR) break;
        for (Child& child : children) {
            const auto polled = std::find_if(open.begin(), open.end(), [&](const pollfd& entry) {
                return entry.fd == child.descriptor;
            });
            if (polled == open.end() || polled->revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(child.descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // End of file or an error retires the pipe. A partial frame left in pending is never
            // stored, so its index stays without a result.
            if (got <= 0) {
                ::close(child.descriptor);
                child.descriptor = -1;
                continue;
            }
            child.pending.append(buffer, got);
            delivered += TakeFrames(child.pending, results);
        }
        progress(delivered);
    }
    // Reaps each child so that none stays a zombie. The status is not examined; a missing result
    // already shows the loss.
    for (const Child& child : children) {
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (shared != MAP_FAILED) ::munmap(shared, sizeof(Counter));
    return results;
}

}  // namespace tarvik::cli
