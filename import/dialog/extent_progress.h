#pragma once

// Progress of a long extent read, shown over the main window only when the
// read takes a while, with a Cancel button that ends the read. For the whole
// read the cursor is busy.

#include <QProgressDialog>
#include <QString>
#include <optional>

#include "check/check_summary.h"
#include "import/catalog/catalog.h"

namespace tarvik::import {

class CheckDataJob;
class ExtentReadJob;

class ExtentProgress {
  public:
    static constexpr int kShowAfterMilliseconds = 500;

    ExtentProgress(QWidget* owner, const QString& itemName);
    ~ExtentProgress();
    ExtentProgress(const ExtentProgress&) = delete;
    ExtentProgress& operator=(const ExtentProgress&) = delete;

    // The share done (0 to 1); false once the user has cancelled.
    bool report(double fraction);

    // Runs the window's events (it repaints) until the job is done or the
    // user cancels, which ends the wait at once, even while GDAL is still
    // opening the data. User input waits until the dialog is up, and then
    // only the dialog takes it. Nothing when cancelled; rethrows the read's
    // failure.
    std::optional<catalog::DatasetExtent> waitFor(ExtentReadJob& job);
    // The same for Check Data.
    std::optional<check::CheckSummary> waitFor(CheckDataJob& job);

    // In place of "Reading the extent of ...".
    void setLabelText(const QString& text) { dialog_.setLabelText(text); }

    const QProgressDialog& dialog() const { return dialog_; }

  private:
    // Whether the job ran to its end; cancels it when the user cancelled.
    template <typename Job>
    bool waitUntilFinished(Job& job);

    QProgressDialog dialog_;
};

}  // namespace tarvik::import
