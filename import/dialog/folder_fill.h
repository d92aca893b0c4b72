#pragma once

// Lists a folder into the dialog's model on a worker thread. The first part
// cannot be known before the whole folder has been read, so start() waits
// for it; the rest arrives between events, so that the dialog stays usable.
// A fill given up (another folder, or the dialog closed) is left to end on
// its own: closing the dialog never waits for a listing that hangs.

#include <QObject>
#include <QString>

#include "base/background_work.h"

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
    CatalogListModel* model_;
    // The current fill; what an older one posts is dropped.
    BackgroundWork work_;
    bool running_ = false;
};

}  // namespace tarvik::import
