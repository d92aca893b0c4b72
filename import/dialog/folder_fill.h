#pragma once

// Lists a folder into the dialog's model on a worker thread. The first part
// cannot be known before the whole folder has been read, so start() waits
// for it; the rest arrives between events, so that the dialog stays usable.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tarvik::import {

class CatalogListModel;

class FolderFill : public QObject {
    Q_OBJECT

  public:
    FolderFill(CatalogListModel* model, QObject* parent);
    ~FolderFill() override;

    // Cancels a fill still running and puts the first part of `folder` in
    // the model. Raises the listing's Failure, leaving the model as it was.
    void start(const QString& folder);
    // No part of the fill running now reaches the model any more.
    void cancel();
    bool running() const { return running_; }

  signals:
    void finished();
    void failed(const QString& description);

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void joinFinished();

    CatalogListModel* model_;
    std::vector<Worker> workers_;  // the last one is the current fill's
    int generation_ = 0;           // of the current fill; older posts are dropped
    bool running_ = false;
};

}  // namespace tarvik::import
