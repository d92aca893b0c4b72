/*
 * Binds a loopback socket to a port the kernel picks, then lets one thread accept, count and hold
 * connections until they are two seconds old. The constructor readies the socket before it starts
 * that thread, which alone handles the held descriptors, so they need no lock. The destructor
 * raises an atomic stop flag, joins the thread and closes the listening socket last, so the loop
 * never polls a closed descriptor.
 */
#include "tests/support/counting_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace tarvik::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kHangUpAfter = std::chrono::seconds(2);
constexpr int kPollMs = 20;

struct Held {
    int descriptor;
    Clock::time_point since;
};

}  // namespace

CountingListener::CountingListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address asks the kernel for a free one; getsockname then writes the
    // number it chose back into address.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 64) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket_ >= 0) ::close(socket_);
        throw std::runtime_error("no local port to listen on");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

CountingListener::~CountingListener() {
    stopping_.store(true);
    thread_.join();
    ::close(socket_);
}

int CountingListener::connections() {
    // A connection made just now may not be taken yet: give the loop a turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPollMs));
    return connections_.load();
}

void CountingListener::serve() {
    std::vector<Held> held;
    while (!stopping_.load()) {
        pollfd waiting{socket_, POLLIN, 0};
        // The timeout keeps the loop turning when no client comes, so a stop or a due hang-up
        // waits about 20 ms.
        if (::poll(&waiting, 1, kPollMs) > 0) {
            const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++connections_;
                held.push_back({client, Clock::now()});
            }
        }
        std::erase_if(held, [](const Held& h) {
            if (Clock::now() - h.since < kHangUpAfter) return false;
            ::close(h.descriptor);
            return true;
        });
    }
    for (const Held& h : held) ::close(h.descriptor);
}

}  // namespace tarvik::testing
