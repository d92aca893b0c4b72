/*
 * Tries the lock at once, then polls against one deadline, first by sleeping on the calling
 * thread, then from a timer inside a modal dialog's event loop. Both phases stop at the first
 * answer other than Busy, so a returned Busy means the time ran out.
 */
#include "lock_wait_dialog.h"

#include <QApplication>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "output/save_analysis.h"

namespace tarvik {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

LockState LockWaitDialog::wait(const QString& fileName, const std::function<LockState()>& attempt) {
    const Clock::time_point deadline = Clock::now() + kLockWaitLimit;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Runs on each return path, also if attempt() throws, so the override cursor is popped exactly
    // once.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    LockState state = attempt();
    // Capped by the deadline, which still holds if it is shorter than the quiet phase.
    const Clock::time_point quietEnd = std::min(Clock::now() + kQuietLockWait, deadline);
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
    // Capturing locals by reference works because exec() below returns only after the box closes.
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        state = attempt();
        if (state == LockState::Busy && Clock::now() < deadline) return;
        waitEnded = true;
        poll.stop();
        dialog.accept();
    });
    poll.start(kLockPollInterval);
    dialog.exec();
    // After a cancel, state still holds Busy from the last attempt, so it is replaced.
    return waitEnded ? state : LockState::Cancelled;
}

}  // namespace tarvik
