#pragma once

// Lists a database location on a worker, so that a slow or silent server
// never holds up the window: connecting, a schema's tables, the services.

#include <QObject>
#include <QString>
#include <vector>

#include "base/background_work.h"
#include "import/catalog/catalog.h"

namespace tarvik::import {

class DatabaseListing : public QObject {
    Q_OBJECT

  public:
    explicit DatabaseListing(QObject* parent = nullptr);
    ~DatabaseListing() override;

    // A later start drops the result of an earlier one.
    void start(const QString& catalogPath);
    void cancel();
    bool running() const { return running_; }

  signals:
    void listed(const QString& catalogPath, const std::vector<catalog::Entry>& entries);
    // `passwordFor` names the connection when the server asks for a password.
    void failed(const QString& catalogPath, const QString& message, const QString& passwordFor);

  private:
    BackgroundWork work_;
    bool running_ = false;
};

}  // namespace tarvik::import
