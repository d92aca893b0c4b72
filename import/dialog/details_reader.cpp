#include "import/dialog/details_reader.h"

#include <QThreadPool>
#include <mutex>

#include "analysis/failure.h"
#include "import/dialog/running_workers.h"

namespace tarvik::import {

struct DetailsReader::Shared {
    std::mutex mutex;
    DetailsReader* owner = nullptr;  // null once the reader is gone
    std::optional<QString> pending;
    bool running = false;
};

DetailsReader::DetailsReader(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

DetailsReader::~DetailsReader() {
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->pending.reset();
}

void DetailsReader::read(const QString& catalogPath) {
    const std::lock_guard lock(shared_->mutex);
    shared_->pending = catalogPath;
    if (shared_->running) return;
    shared_->running = true;
    // Qt's pool waits for its threads as the application ends; a read that
    // never ends is counted, so that the program does not end that way.
    QThreadPool::globalInstance()->start(
        [shared = shared_, running = std::make_shared<RunningWorker>()]() mutable {
            Run(shared);
            running.reset();
        });
}

bool DetailsReader::busy() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

void DetailsReader::Run(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        DetailsResult result;
        {
            const std::lock_guard lock(shared->mutex);
            if (!shared->pending || shared->owner == nullptr) {
                shared->running = false;
                return;
            }
            result.catalogPath = *std::exchange(shared->pending, std::nullopt);
        }
        // Opens its own GDAL handles on this thread and closes them here.
        try {
            result.details = catalog::ReadDetails(result.catalogPath);
        } catch (const Failure& failure) {
            result.failure = failure.description();
        }
        const std::lock_guard lock(shared->mutex);
        if (DetailsReader* owner = shared->owner) {
            // Queued: a reader deleted before delivery never sees it.
            QMetaObject::invokeMethod(
                owner, [owner, result] { emit owner->finished(result); }, Qt::QueuedConnection);
        }
    }
}

}  // namespace tarvik::import
