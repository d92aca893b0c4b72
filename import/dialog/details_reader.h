#pragma once

// Reads the details of the selected item on a worker thread, so that a
// slow file never blocks the dialog. One read runs at a time; of the
// requests made meanwhile only the newest is read next. A reader destroyed
// during a read leaves it to finish on its own, and its result is dropped.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "base/background_work.h"
#include "import/catalog/catalog.h"

namespace tarvik::import {

struct DetailsResult {
    QString catalogPath;
    std::optional<catalog::Details> details;
    QString failure;  // when there are no details
};

class DetailsReader : public QObject {
    Q_OBJECT

  public:
    explicit DetailsReader(QObject* parent = nullptr);
    ~DetailsReader() override;

    void read(const QString& catalogPath);
    // Whether a read is running or waiting. Once it is not, the results
    // still to come are those already posted to the reader's thread.
    bool busy() const;

  signals:
    // On the reader's thread, for every read that ran.
    void finished(const tarvik::import::DetailsResult& result);

  private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared, const BackgroundWork::Job& job,
                    DetailsReader* owner);

    std::shared_ptr<Shared> shared_;
    BackgroundWork work_;
};

}  // namespace tarvik::import
