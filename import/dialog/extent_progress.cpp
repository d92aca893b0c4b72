#include "import/dialog/extent_progress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "import/commands/extent_read_job.h"
#include "import/dialog/check_data_job.h"

namespace tarvik::import {
namespace {

// Fine enough that the value changes, and so the dialog takes the user's
// clicks, on every report of a long read.
constexpr int kSteps = 1000;

// How often the wait looks at the job; well under what a user notices.
constexpr int kPollMilliseconds = 20;

}  // namespace

ExtentProgress::ExtentProgress(QWidget* owner, const QString& itemName)
    : dialog_(QObject::tr("Reading the extent of %1…").arg(itemName), QObject::tr("Cancel"), 0,
              kSteps, owner) {
    dialog_.setWindowTitle(QStringLiteral("Tarvik"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(kShowAfterMilliseconds);
    dialog_.setAutoReset(false);
    dialog_.setAutoClose(false);
    dialog_.setValue(0);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

ExtentProgress::~ExtentProgress() { QGuiApplication::restoreOverrideCursor(); }

bool ExtentProgress::report(double fraction) {
    if (dialog_.wasCanceled()) return false;
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The first step is taken at once, so that the dialog can estimate the time left.
    dialog_.setValue(std::max(1, static_cast<int>(std::lround(clamped * kSteps))));
    return !dialog_.wasCanceled();
}

template <typename Job>
bool ExtentProgress::waitUntilFinished(Job& job) {
    QTimer poll;
    poll.start(kPollMilliseconds);
    // Looked at before the end too: once the user cancelled, nothing a job
    // finished meanwhile is taken.
    while (report(job.fraction())) {
        if (job.finished()) return true;
        QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
        // Until the modal dialog is up, the window must not take clicks.
        if (!dialog_.isVisible()) flags |= QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags);
    }
    job.cancel();
    return false;
}

std::optional<catalog::DatasetExtent> ExtentProgress::waitFor(ExtentReadJob& job) {
    if (!waitUntilFinished(job)) return std::nullopt;
    return job.outcome();
}

std::optional<check::CheckSummary> ExtentProgress::waitFor(CheckDataJob& job) {
    if (!waitUntilFinished(job)) return std::nullopt;
    return job.outcome();
}

}  // namespace tarvik::import
