#pragma once

// The statements running on database servers for this process. A server runs
// a statement to its end after its client is gone, so a signal that ends the
// process cancels them there first.

struct pg_conn;
struct pg_cancel;

namespace tarvik::catalog {

// The running statement of a connection, known to the signal handler while
// this lives.
class RunningQuery {
  public:
    explicit RunningQuery(pg_conn* connection);
    ~RunningQuery();
    RunningQuery(const RunningQuery&) = delete;
    RunningQuery& operator=(const RunningQuery&) = delete;

    // Asks the server to cancel the statement.
    void cancel() const;

  private:
    pg_cancel* cancel_;
    int slot_ = -1;  // none when every slot is taken
};

// SIGINT, SIGTERM and SIGHUP cancel the running statements, then end the
// process as the signal would have. A signal ignored when this is called
// stays ignored.
void CancelQueriesOnTermination();

// Returns at once, unless such a signal is being handled: then the process
// ends before this returns, and a statement's cancellation is never reported.
void AwaitTerminationIfUnderway();

}  // namespace tarvik::catalog
