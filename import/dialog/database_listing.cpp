#include "import/dialog/database_listing.h"

#include "analysis/failure.h"
#include "import/postgis/database.h"

namespace tarvik::import {

DatabaseListing::DatabaseListing(QObject* parent) : QObject(parent), work_(this) {}

DatabaseListing::~DatabaseListing() = default;

void DatabaseListing::cancel() {
    work_.cancel();
    running_ = false;
}

void DatabaseListing::start(const QString& catalogPath) {
    running_ = true;
    // Each listing has its own connection; one the user left behind ends on
    // its own, by its answer or the connect timeout.
    work_.start([this, catalogPath](const BackgroundWork::Job& job) {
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
        // This object is touched only in what is posted, which runs while it lives.
        job.post([this, ok, catalogPath, entries = std::move(entries), message, passwordFor] {
            running_ = false;
            if (ok)
                emit listed(catalogPath, entries);
            else
                emit failed(catalogPath, message, passwordFor);
        });
    });
}

}  // namespace tarvik::import
