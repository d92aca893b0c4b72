#include "import/dialog/database_listing.h"

#include <QThreadPool>
#include <mutex>

#include "analysis/failure.h"
#include "import/catalog/database.h"
#include "import/dialog/running_workers.h"

namespace tarvik::import {

struct DatabaseListing::Shared {
    std::mutex mutex;
    DatabaseListing* owner = nullptr;  // null once the listing is gone
};

DatabaseListing::DatabaseListing(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

DatabaseListing::~DatabaseListing() {
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void DatabaseListing::cancel() {
    ++generation_;
    running_ = false;
}

void DatabaseListing::start(const QString& catalogPath) {
    const int generation = ++generation_;
    running_ = true;
    // Each listing has its own connection; one the user left behind ends on
    // its own, by its answer or the connect timeout.
    QThreadPool::globalInstance()->start([shared = shared_, catalogPath, generation,
                                          running = std::make_shared<RunningWorker>()]() mutable {
        std::vector<catalog::Entry> entries;
        QString message;
        QString passwordFor;
        bool ok = false;
        try {
            entries = catalog::ListContainer(catalogPath);
            ok = true;
        } catch (const catalog::PasswordNeeded& needed) {
            message = needed.description();
            passwordFor = needed.connection();
        } catch (const Failure& failure) {
            message = failure.description();
        }
        {
            const std::lock_guard lock(shared->mutex);
            if (DatabaseListing* owner = shared->owner) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, generation, ok, catalogPath, entries = std::move(entries), message,
                     passwordFor] {
                        if (generation != owner->generation_) return;
                        owner->running_ = false;
                        if (ok)
                            emit owner->listed(catalogPath, entries);
                        else
                            emit owner->failed(catalogPath, message, passwordFor);
                    },
                    Qt::QueuedConnection);
            }
        }
        running.reset();
    });
}

}  // namespace tarvik::import
