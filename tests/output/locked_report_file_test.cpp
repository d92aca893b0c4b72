// Save to a file whose lock another program holds: the wait is the
// caller's to show and to end, and how it ends decides what the file gets.
// The other program is a descriptor of this test with its own flock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "analysis/analysis_state.h"
#include "output/record_append.h"
#include "output/save_analysis.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

const QByteArray kBefore = "earlier record\r\n\r\n";
const QString kReport = QStringLiteral("Domain analysis on:  Unknown\r\n\r\n");

// Another program's hold on the file's lock.
class LockHolder {
  public:
    explicit LockHolder(const QString& fileName)
        : fd_(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~LockHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool lock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void release() { ::flock(fd_, LOCK_UN); }

  private:
    int fd_;
};

// The window's part in the wait, scripted: it sees the lock busy, lets the
// other program act, then ends the wait with one more try or a cancel.
class ScriptedLockWait : public LockWait {
  public:
    ScriptedLockWait(std::function<void()> meanwhile, bool cancels)
        : meanwhile_(std::move(meanwhile)), cancels_(cancels) {}

    LockState wait(const QString& fileName, const std::function<LockState()>& attempt) override {
        waitedFor_ << fileName;
        firstTry_ = attempt();
        meanwhile_();
        return cancels_ ? LockState::Cancelled : attempt();
    }

    const QStringList& waitedFor() const { return waitedFor_; }
    LockState firstTry() const { return firstTry_; }

  private:
    std::function<void()> meanwhile_;
    bool cancels_;
    QStringList waitedFor_;
    LockState firstTry_ = LockState::Taken;
};

enum class Holder { None, ReleasesDuringTheWait, KeepsTheLock };

struct LockCase {
    const char* name;
    Holder holder;
    bool userCancels;
    bool waits;
    QByteArray after;
    QStringList messageParts;  // title first; none: no message at all
};

class LockedReportFileTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockedReportFileTest, WaitEndsAsTheHolderAndTheUserDecide) {
    const LockCase& row = GetParam();
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("report.txt"));
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kBefore) == kBefore.size());
    }
    LockHolder holder(fileName);
    if (row.holder != Holder::None) {
        ASSERT_TRUE(holder.lock());
    }
    ScriptedLockWait wait(
        [&] {
            if (row.holder == Holder::ReleasesDuringTheWait) holder.release();
        },
        row.userCancels);
    RecordingControls controls;
    controls.answerNextSaveDialog(fileName);
    AnalysisState state;
    state.strAnalysis = kReport;

    cmdSave_Click(state, controls, &wait);

    EXPECT_EQ(wait.waitedFor(), row.waits ? QStringList{fileName} : QStringList{});
    if (row.waits) {
        EXPECT_EQ(wait.firstTry(), LockState::Busy);
    }
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), row.after);
    if (row.messageParts.isEmpty()) {
        EXPECT_TRUE(controls.messages().empty());
    } else {
        ASSERT_EQ(controls.messages().size(), 1u);
        EXPECT_EQ(controls.messages().front().title, row.messageParts.front());
        for (const QString& part : row.messageParts.mid(1)) {
            EXPECT_TRUE(controls.messages().front().text.contains(part))
                << controls.messages().front().text.toStdString();
        }
    }

    // The save holds nothing afterwards: the other program gets the lock at once.
    holder.release();
    LockHolder next(fileName);
    EXPECT_TRUE(next.lock());
}

const QByteArray kSaved = kBefore + kReport.toLatin1() + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Holders, LockedReportFileTest,
    ::testing::Values(
        // A free lock asks the caller for no wait, so nothing shows.
        LockCase{"FreeLockNeedsNoWait",
                 Holder::None,
                 false,
                 false,
                 kSaved,
                 {QStringLiteral("Saved"), QStringLiteral("Your parameters have been saved.")}},
        LockCase{"ReleasedDuringTheWait",
                 Holder::ReleasesDuringTheWait,
                 false,
                 true,
                 kSaved,
                 {QStringLiteral("Saved"), QStringLiteral("Your parameters have been saved.")}},
        LockCase{"KeptToTheEndOfTheWait",
                 Holder::KeepsTheLock,
                 false,
                 true,
                 kBefore,
                 {QStringLiteral("Tarvik"), QStringLiteral("report.txt"),
                  QStringLiteral(": another program keeps the file locked.")}},
        // The user's own choice, as a cancelled save dialog is: nothing to tell.
        LockCase{"CancelledByTheUser", Holder::KeepsTheLock, true, true, kBefore, {}},
        // Cancelled just as the lock came free: still nothing written.
        LockCase{
            "CancelledAsTheLockCameFree", Holder::ReleasesDuringTheWait, true, true, kBefore, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
