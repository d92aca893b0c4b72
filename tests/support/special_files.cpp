/*
 * Makes FIFOs and sockets on disk, and runs a thread that frees a reader stuck on a FIFO. The
 * thread sleeps until the deadline, then keeps trying until the destructor sets stopping_ and
 * joins it. mutex_ guards stopping_ and fired_, which the thread shares with the test.
 */
#include "tests/support/special_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvik::testing {
namespace {

[[noreturn]] void Fail(const char* what, const QString& path) {
    throw std::runtime_error(std::string(what) + " " + path.toStdString() + ": " +
                             std::strerror(errno));
}

}  // namespace

void MakeFifo(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0) Fail("mkfifo", path);
}

void MakeSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name that exactly fills sun_path is refused too, which leaves room for the closing zero
    // that the zeroed struct supplies.
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        Fail("bind", path);
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) Fail("socket", path);
    const int bound = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(descriptor);
    if (bound != 0) Fail("bind", path);
}

// thread_ is declared last, so the mutex, the condition and both flags exist before watch starts
// using them.
FifoWatchdog::FifoWatchdog(QString fifo, std::chrono::milliseconds deadline)
    : fifo_(std::move(fifo)), thread_([this, deadline] { watch(deadline); }) {}

FifoWatchdog::~FifoWatchdog() {
    {
        // Setting the flag under the lock keeps it from slipping in between the thread's check and
        // its wait, where the notification would be lost.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

bool FifoWatchdog::fired() const {
    const std::lock_guard lock(mutex_);
    return fired_;
}

void FifoWatchdog::watch(std::chrono::milliseconds deadline) {
    const QByteArray path = QFile::encodeName(fifo_);
    std::unique_lock lock(mutex_);
    // True means the watchdog was stopped in time; false means the deadline passed with stopping_
    // still unset.
    if (stop_.wait_for(lock, deadline, [this] { return stopping_; })) return;
    while (!stopping_) {
        // Succeeds only while a reader holds the FIFO open, and never blocks.
        const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // With no reader the open fails, so fired_ stays false.
        if (writer >= 0) {
            fired_ = true;
            ::close(writer);
        }
        // The wait releases the mutex, which lets fired() and the destructor in between tries.
        stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
    }
}

}  // namespace tarvik::testing
