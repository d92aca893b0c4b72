#pragma once

// The one way the program runs work off the window's thread. Each job runs on
// a thread of its own that nobody joins: a job that is given up (cancelled,
// replaced by a newer one, or its owner gone) finishes on its own and what it
// posts is dropped, and the program's end never waits for it: while
// RunningBackgroundJobs() is not zero, the program ends at once instead of
// through destructors that would.
//
// What a job posts runs on its owner's thread, in order, and only while the
// job is still the owner's current one: a newer start() or cancel() makes
// every earlier job stale.

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvik {

class BackgroundWork {
  public:
    struct Shared;

    // What a job sees of its owner.
    class Job {
      public:
        // Whether the job was given up: it should stop soon.
        bool cancelled() const;
        // Runs `deliver` on the owner's thread, unless the job is stale by then.
        void post(std::function<void()> deliver) const;

      private:
        friend class BackgroundWork;
        Job(std::shared_ptr<Shared> shared, unsigned generation)
            : shared_(std::move(shared)), generation_(generation) {}
        std::shared_ptr<Shared> shared_;
        unsigned generation_;
    };

    // Posts reach `owner`'s thread; `owner` must outlive this object. With
    // no owner nothing is posted: the job's owner polls what it shares.
    explicit BackgroundWork(QObject* owner);
    // Gives every job up; none of their posts runs after this.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Gives earlier jobs up and starts `work` on a new thread; `work` catches
    // its own failures.
    void start(std::function<void(const Job&)> work);
    // Gives every job up.
    void cancel();

  private:
    std::shared_ptr<Shared> shared_;
};

// Jobs still running, stale or not, those of the modules the program loaded
// among them: this is a shared library, so the program and its modules
// share the one count.
int RunningBackgroundJobs();

}  // namespace tarvik
