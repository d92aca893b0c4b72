#include "import/postgis/running_queries.h"

#include <libpq-fe.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace tarvik::catalog {
namespace {

// The handler reads the slots: lock-free atomics, no lock to wait for.
std::array<std::atomic<PGcancel*>, 64> slots;
static_assert(std::atomic<PGcancel*>::is_always_lock_free);

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP};
// A server that does not answer a cancel request holds the exit no longer.
constexpr unsigned kCancelSeconds = 3;

volatile std::sig_atomic_t endingSignal = 0;

[[noreturn]] void EndAs(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(128 + signal);
}

extern "C" void OnCancelTimeout(int) { EndAs(endingSignal); }

// Only async-signal-safe calls: PQcancel is one, with its buffer on the stack.
extern "C" void OnTermination(int signal) {
    endingSignal = signal;
    struct sigaction timeout {};
    timeout.sa_handler = OnCancelTimeout;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
    alarm(kCancelSeconds);
    for (std::atomic<PGcancel*>& slot : slots) {
        // Taken for good: the process ends, nothing is freed.
        if (PGcancel* cancel = slot.exchange(nullptr)) {
            char error[256];
            PQcancel(cancel, error, sizeof error);
        }
    }
    EndAs(signal);
}

}  // namespace

RunningQuery::RunningQuery(pg_conn* connection) : cancel_(PQgetCancel(connection)) {
    if (cancel_ == nullptr) return;
    for (int slot = 0; slot < int(slots.size()); ++slot) {
        PGcancel* empty = nullptr;
        if (slots[std::size_t(slot)].compare_exchange_strong(empty, cancel_)) {
            slot_ = slot;
            return;
        }
    }
}

RunningQuery::~RunningQuery() {
    if (cancel_ == nullptr) return;
    PGcancel* mine = cancel_;
    // The handler may have taken it; then it is left to the ending process.
    if (slot_ < 0 || slots[std::size_t(slot_)].compare_exchange_strong(mine, nullptr))
        PQfreeCancel(cancel_);
}

void RunningQuery::cancel() const {
    if (cancel_ == nullptr) return;
    char error[256];
    PQcancel(cancel_, error, sizeof error);
}

void CancelQueriesOnTermination() {
    for (const int signal : kTerminating) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = OnTermination;
        sigemptyset(&handler.sa_mask);
        for (const int other : kTerminating) sigaddset(&handler.sa_mask, other);
        sigaction(signal, &handler, nullptr);
    }
}

void AwaitTerminationIfUnderway() {
    while (endingSignal != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace tarvik::catalog
