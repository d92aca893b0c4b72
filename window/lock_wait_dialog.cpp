#include "lock_wait_dialog.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "analysis/display_text.h"

namespace tarvik {
namespace {

using Clock = std::chrono::steady_clock;

// Short enough to go unnoticed as a pause, long enough that a lock held only
// for another save's write and fsync never brings up the box.
constexpr auto kQuietWait = std::chrono::milliseconds(250);

}  // namespace

QString LockWaitText(const QString& fileName) {
    return QStringLiteral("Waiting for another program to release \"%1\"...")
        .arg(DisplayText(QDir::toNativeSeparators(fileName)));
}

LockState LockWaitDialog::wait(const QString& fileName, const std::function<LockState()>& attempt) {
    const Clock::time_point deadline = Clock::now() + kLockWaitLimit;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    LockState state = attempt();
    const Clock::time_point quietEnd = std::min(Clock::now() + kQuietWait, deadline);
    while (state == LockState::Busy && Clock::now() < quietEnd) {
        std::this_thread::sleep_for(kLockPollInterval);
        state = attempt();
    }
    if (state != LockState::Busy || Clock::now() >= deadline) return state;

    QProgressDialog dialog(LockWaitText(fileName), QStringLiteral("Cancel"), 0, 0, owner_);
    dialog.setWindowTitle(QStringLiteral("Tarvik"));
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(0);
    // Whatever else closes the box (Cancel, Escape, its close control) is the user's cancel.
    bool waitEnded = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        state = attempt();
        if (state == LockState::Busy && Clock::now() < deadline) return;
        waitEnded = true;
        poll.stop();
        dialog.accept();
    });
    poll.start(kLockPollInterval);
    dialog.exec();
    return waitEnded ? state : LockState::Cancelled;
}

}  // namespace tarvik
