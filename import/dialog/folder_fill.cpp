/*
 * Fills the catalog model from a listing that runs on a worker. The first part travels back
 * through a promise that start() blocks on, and later parts are posted and appended as they come.
 * A failure follows the same split: before the first part it is thrown from start(), afterwards a
 * Failure becomes the failed() signal.
 */
#include "import/dialog/folder_fill.h"

#include <exception>
#include <future>
#include <utility>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/dialog/catalog_list_model.h"

namespace tarvik::import {

using catalog::Entry;

FolderFill::FolderFill(CatalogListModel* model, QObject* parent)
    : QObject(parent), model_(model), work_(this) {}

FolderFill::~FolderFill() = default;

void FolderFill::cancel() {
    work_.cancel();
    running_ = false;
}

void FolderFill::start(const QString& folder) {
    // A folder that cannot be listed leaves the current fill running.
    catalog::RequireListableFolder(folder);
    // Cleared early, because get() below may throw, and running() must then report false.
    running_ = false;
    auto firstPart = std::make_shared<std::promise<std::vector<Entry>>>();
    std::future<std::vector<Entry>> first = firstPart->get_future();

    // The worker touches this object and the model only in what it posts.
    work_.start([this, folder, firstPart](const BackgroundWork::Job& job) {
        bool delivered = false;
        try {
            catalog::ListFolderInParts(folder, [&](std::vector<Entry>&& part) {
                if (job.cancelled()) return false;
                if (!delivered) {
                    delivered = true;
                    firstPart->set_value(std::move(part));
                    return true;
                }
                job.post([this, part = std::move(part)]() mutable {
                    model_->appendEntries(std::move(part));
                });
                return true;
            });
            // A listing that hands over no part still has to release the wait in start(), here
            // with an empty list.
            if (!delivered) firstPart->set_value({});
            job.post([this] {
                running_ = false;
                emit finished();
            });
        } catch (const Failure& failure) {
            if (!delivered) {
                firstPart->set_exception(std::current_exception());
            } else {
                job.post([this, description = failure.description()] {
                    running_ = false;
                    emit failed(description);
                });
            }
        } catch (...) {
            if (!delivered) firstPart->set_exception(std::current_exception());
        }
    });

    std::vector<Entry> entries = first.get();  // rethrows the listing's Failure
    model_->setEntries(std::move(entries));
    // Posted parts arrive between events, so none runs before this line: a folder with a single
    // part is first marked running, and its posted end then clears the flag.
    running_ = true;
}

}  // namespace tarvik::import
