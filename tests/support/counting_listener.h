#pragma once

// A port on 127.0.0.1 that takes every connection and answers none, and
// counts them. A client that connects waits for an answer that never comes,
// as against a silent server, but for two seconds at most: then the
// listener hangs up, so that a test of code that does connect fails instead
// of hanging.

#include <atomic>
#include <thread>

namespace tarvik::testing {

class CountingListener {
  public:
    CountingListener();
    ~CountingListener();
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;

    int port() const { return port_; }
    // The connections made so far, including any still waiting to be taken.
    int connections();

  private:
    void serve();

    int socket_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tarvik::testing
