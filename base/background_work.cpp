#include "base/background_work.h"

#include <QMetaObject>
#include <thread>
#include <utility>

namespace tarvik {
namespace {

std::atomic<int> running{0};

}  // namespace

struct BackgroundWork::Shared {
    std::atomic<unsigned> generation{0};
    // Held while a post is handed to Qt, so that the owner cannot go away
    // in between; null once it has.
    std::mutex mutex;
    QObject* owner = nullptr;
};

bool BackgroundWork::Job::cancelled() const { return shared_->generation.load() != generation_; }

void BackgroundWork::Job::post(std::function<void()> deliver) const {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->owner == nullptr || cancelled()) return;
    // Queued: Qt drops the event if the owner is deleted before it runs.
    QMetaObject::invokeMethod(
        shared_->owner,
        [shared = shared_, generation = generation_, deliver = std::move(deliver)] {
            if (shared->generation.load() == generation) deliver();
        },
        Qt::QueuedConnection);
}

BackgroundWork::BackgroundWork(QObject* owner) : shared_(std::make_shared<Shared>()) {
    shared_->owner = owner;
}

BackgroundWork::~BackgroundWork() {
    cancel();
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void BackgroundWork::start(std::function<void(const Job&)> work) {
    const unsigned generation = ++shared_->generation;
    ++running;
    std::thread([job = Job(shared_, generation), work = std::move(work)]() mutable {
        work(job);
        // Its captures go before the count says that the job has ended.
        work = nullptr;
        --running;
    }).detach();
}

void BackgroundWork::cancel() { ++shared_->generation; }

int RunningBackgroundJobs() { return running.load(); }

}  // namespace tarvik
