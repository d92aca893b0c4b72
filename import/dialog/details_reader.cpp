#include "import/dialog/details_reader.h"

#include <mutex>

#include "analysis/failure.h"

namespace tarvik::import {

struct DetailsReader::Shared {
    std::mutex mutex;
    std::optional<QString> pending;
    bool running = false;
};

DetailsReader::DetailsReader(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), work_(this) {}

// The running read is given up with the work; nothing it posts arrives.
DetailsReader::~DetailsReader() = default;

void DetailsReader::read(const QString& catalogPath) {
    const std::lock_guard lock(shared_->mutex);
    shared_->pending = catalogPath;
    if (shared_->running) return;
    shared_->running = true;
    work_.start([shared = shared_, owner = this](const BackgroundWork::Job& job) {
        Run(shared, job, owner);
    });
}

bool DetailsReader::busy() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

// `owner` is only touched in what is posted, which runs while it lives.
void DetailsReader::Run(const std::shared_ptr<Shared>& shared, const BackgroundWork::Job& job,
                        DetailsReader* owner) {
    for (;;) {
        DetailsResult result;
        {
            const std::lock_guard lock(shared->mutex);
            if (!shared->pending || job.cancelled()) {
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
        job.post([owner, result] { emit owner->finished(result); });
    }
}

}  // namespace tarvik::import
