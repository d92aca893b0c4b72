#include "import/dialog/folder_fill.h"

#include <exception>
#include <future>
#include <utility>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/running_workers.h"

namespace tarvik::import {

using catalog::Entry;

FolderFill::FolderFill(CatalogListModel* model, QObject* parent) : QObject(parent), model_(model) {}

FolderFill::~FolderFill() {
    // The workers post to this object: none may outlive it.
    cancel();
    for (Worker& worker : workers_) worker.thread.join();
}

void FolderFill::cancel() {
    ++generation_;
    running_ = false;
    if (!workers_.empty()) workers_.back().cancelled->store(true);
}

void FolderFill::joinFinished() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load()) return false;
        worker.thread.join();
        return true;
    });
}

void FolderFill::start(const QString& folder) {
    // A folder that cannot be listed leaves the current fill running.
    catalog::RequireListableFolder(folder);
    cancel();
    joinFinished();
    const int generation = generation_;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::promise<std::vector<Entry>> firstPart;
    std::future<std::vector<Entry>> first = firstPart.get_future();

    std::thread thread([this, folder, generation, cancelled, done, firstPart = std::move(firstPart),
                        running = std::make_unique<RunningWorker>()]() mutable {
        bool delivered = false;
        try {
            catalog::ListFolderInParts(folder, [&](std::vector<Entry>&& part) {
                if (cancelled->load()) return false;
                if (!delivered) {
                    delivered = true;
                    firstPart.set_value(std::move(part));
                    return true;
                }
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, part = std::move(part)]() mutable {
                        if (generation == generation_) model_->appendEntries(std::move(part));
                    },
                    Qt::QueuedConnection);
                return true;
            });
            if (!delivered) firstPart.set_value({});
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation != generation_) return;
                    running_ = false;
                    emit finished();
                },
                Qt::QueuedConnection);
        } catch (const Failure& failure) {
            if (!delivered) {
                firstPart.set_exception(std::current_exception());
            } else {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, description = failure.description()] {
                        if (generation != generation_) return;
                        running_ = false;
                        emit failed(description);
                    },
                    Qt::QueuedConnection);
            }
        } catch (...) {
            if (!delivered) firstPart.set_exception(std::current_exception());
        }
        done->store(true);
        running.reset();
    });
    workers_.push_back({std::move(thread), cancelled, done});

    std::vector<Entry> entries = first.get();  // rethrows the listing's Failure
    model_->setEntries(std::move(entries));
    running_ = true;
}

}  // namespace tarvik::import
