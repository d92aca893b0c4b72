// Save to a file whose lock another program holds: the wait is the
// caller's to show and to end, and how it ends decides what the file gets.
// The other program is a process that takes a flock, a POSIX record lock or
// an open file description lock; while it holds it, it may save a new file
// over the name, as editors do.

#include <gtest/gtest.h>
#include <stdio.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "analysis/analysis_state.h"
#include "output/record_append.h"
#include "output/save_analysis.h"
#include "tests/support/lock_holder.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::LockHolder;
using testing::LockKind;
using testing::RecordingControls;

const QByteArray kBefore = "earlier record\r\n\r\n";
const QString kReport = QStringLiteral("Domain analysis on:  Unknown\r\n\r\n");
const QByteArray kRecord = kReport.toLatin1() + "\r\n";

// The window's part in the wait, scripted: it sees the lock busy, then
// before each further try lets the other program take one step, and ends
// the wait when a try answers other than Busy, or with a cancel once the
// steps are done.
class ScriptedLockWait : public LockWait {
  public:
    ScriptedLockWait(std::vector<std::function<void()>> steps, bool cancels)
        : steps_(std::move(steps)), cancels_(cancels) {}

    LockState wait(const QString& fileName, const std::function<LockState()>& attempt) override {
        waitedFor_ << fileName;
        firstTry_ = attempt();
        LockState state = firstTry_;
        for (const auto& step : steps_) {
            step();
            if (cancels_) continue;
            state = attempt();
            if (state != LockState::Busy) break;
        }
        return cancels_ ? LockState::Cancelled : state;
    }

    const QStringList& waitedFor() const { return waitedFor_; }
    LockState firstTry() const { return firstTry_; }

  private:
    std::vector<std::function<void()>> steps_;
    bool cancels_;
    QStringList waitedFor_;
    LockState firstTry_ = LockState::Taken;
};

QByteArray Read(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Write(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

void ExpectOneMessage(const RecordingControls& controls, const QStringList& parts) {
    if (parts.isEmpty()) {
        EXPECT_TRUE(controls.messages().empty());
        return;
    }
    ASSERT_EQ(controls.messages().size(), 1u);
    EXPECT_EQ(controls.messages().front().title, parts.front());
    for (const QString& part : parts.mid(1)) {
        EXPECT_TRUE(controls.messages().front().text.contains(part))
            << controls.messages().front().text.toStdString();
    }
}

const QStringList kConfirmed{QStringLiteral("Saved"),
                             QStringLiteral("Your parameters have been saved.")};

class ReportFileFixture : public ::testing::Test {
  protected:
    void SetUp() override { Write(fileName_, kBefore); }

    void save(ScriptedLockWait& wait) {
        controls_.answerNextSaveDialog(fileName_);
        AnalysisState state;
        state.strAnalysis = kReport;
        cmdSave_Click(state, controls_, &wait);
    }

    QTemporaryDir folder_;
    const QString fileName_ = QDir(folder_.path()).filePath(QStringLiteral("report.txt"));
    RecordingControls controls_;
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

void PrintTo(const LockCase& row, std::ostream* out) { *out << row.name; }

class LockedReportFileTest : public ReportFileFixture,
                             public ::testing::WithParamInterface<std::tuple<LockKind, LockCase>> {
};

TEST_P(LockedReportFileTest, WaitEndsAsTheHolderAndTheUserDecide) {
    const auto& [kind, row] = GetParam();
    std::optional<LockHolder> holder;
    if (row.holder != Holder::None) {
        holder.emplace(kind, fileName_);
        ASSERT_TRUE(holder->locked());
    }
    ScriptedLockWait wait({[&] {
                              if (row.holder == Holder::ReleasesDuringTheWait) {
                                  ASSERT_TRUE(holder->release());
                              }
                          }},
                          row.userCancels);

    save(wait);

    EXPECT_EQ(wait.waitedFor(), row.waits ? QStringList{fileName_} : QStringList{});
    if (row.waits) {
        EXPECT_EQ(wait.firstTry(), LockState::Busy);
    }
    EXPECT_EQ(Read(fileName_), row.after);
    ExpectOneMessage(controls_, row.messageParts);

    // The save holds nothing afterwards: the other program gets either lock at once.
    if (holder) {
        ASSERT_TRUE(holder->release());
    }
    holder.reset();
    for (const LockKind next : {LockKind::Flock, LockKind::Posix, LockKind::Ofd}) {
        EXPECT_TRUE(LockHolder(next, fileName_).locked()) << testing::LockKindName(next);
    }
}

const QByteArray kSaved = kBefore + kRecord;

INSTANTIATE_TEST_SUITE_P(
    Holders, LockedReportFileTest,
    ::testing::Combine(
        ::testing::Values(LockKind::Flock, LockKind::Posix, LockKind::Ofd),
        ::testing::Values(
            // A free lock asks the caller for no wait, so nothing shows.
            LockCase{"FreeLockNeedsNoWait", Holder::None, false, false, kSaved, kConfirmed},
            LockCase{"ReleasedDuringTheWait", Holder::ReleasesDuringTheWait, false, true, kSaved,
                     kConfirmed},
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
            LockCase{"CancelledAsTheLockCameFree",
                     Holder::ReleasesDuringTheWait,
                     true,
                     true,
                     kBefore,
                     {}})),
    [](const auto& info) {
        return std::string(testing::LockKindName(std::get<0>(info.param))) +
               std::get<1>(info.param).name;
    });

// While the save waits for the lock, the other program puts a new file at
// the name and lets go of the old one, whose descriptor the test keeps.
enum class Change { SavedOver, Removed, SavedOverAgainAndAgain };

struct ReplaceCase {
    const char* name;
    LockKind kind;
    Change change;
    QByteArray atTheName;  // the file the name leads to afterwards
    QStringList messageParts;
};

void PrintTo(const ReplaceCase& row, std::ostream* out) { *out << row.name; }

class ReplacedReportFileTest : public ReportFileFixture,
                               public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplacedReportFileTest, RecordLandsInTheFileAtTheNameOrTheUserIsTold) {
    const ReplaceCase& row = GetParam();
    QFile oldFile(fileName_);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    std::vector<std::unique_ptr<LockHolder>> holders;
    holders.push_back(std::make_unique<LockHolder>(row.kind, fileName_));
    ASSERT_TRUE(holders.back()->locked());

    // The next version of the file over the name, locked first when
    // `locked`; then the lock on the one before goes.
    int version = 0;
    const auto saveOver = [&](bool locked) {
        LockHolder& previous = *holders.back();
        const QString next = fileName_ + QStringLiteral(".new");
        Write(next, "version " + QByteArray::number(++version) + "\r\n");
        if (locked) {
            holders.push_back(std::make_unique<LockHolder>(row.kind, next));
            ASSERT_TRUE(holders.back()->locked());
        }
        ASSERT_EQ(
            ::rename(QFile::encodeName(next).constData(), QFile::encodeName(fileName_).constData()),
            0);
        ASSERT_TRUE(previous.release());
    };
    std::vector<std::function<void()>> steps;
    switch (row.change) {
        case Change::SavedOver:
            steps.push_back([&] { saveOver(false); });
            break;
        case Change::Removed:
            steps.push_back([&] {
                ASSERT_TRUE(QFile::remove(fileName_));
                ASSERT_TRUE(holders.back()->release());
            });
            break;
        case Change::SavedOverAgainAndAgain:
            steps.assign(kReopenLimit + 1, [&] { saveOver(true); });
            break;
    }
    ScriptedLockWait wait(std::move(steps), false);

    save(wait);

    EXPECT_EQ(wait.firstTry(), LockState::Busy);
    EXPECT_EQ(Read(fileName_), row.atTheName);
    EXPECT_EQ(oldFile.readAll(), kBefore) << "the file no longer at the name got bytes";
    ExpectOneMessage(controls_, row.messageParts);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedReportFileTest,
    ::testing::Values(
        ReplaceCase{"SavedOverWhileWaiting", LockKind::Posix, Change::SavedOver,
                    "version 1\r\n" + kRecord, kConfirmed},
        // Made anew at the name, as a missing file always is.
        ReplaceCase{"RemovedWhileWaiting", LockKind::Flock, Change::Removed, kRecord, kConfirmed},
        // Each new file locked again: the save follows a few, then says why it stops.
        ReplaceCase{"SavedOverAgainAndAgain",
                    LockKind::Ofd,
                    Change::SavedOverAgainAndAgain,
                    "version " + QByteArray::number(kReopenLimit + 1) + "\r\n",
                    {QStringLiteral("Tarvik"),
                     QStringLiteral(": another program kept saving new files over it while Save "
                                    "waited for it. Nothing was written.")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
