// Save to a report file whose lock another program holds, through the real
// window: the window keeps running its events under a modal box with a busy
// cursor, the save finishes once the lock comes free, and the user can stop
// waiting. The other program is a process holding a flock, a POSIX record
// lock or an open file description lock; it may save a new file over the
// name meanwhile, as editors do.

#include "window/lock_wait_dialog.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "output/save_analysis.h"
#include "tests/support/lock_holder.h"
#include "tests/support/modal_answer.h"
#include "tests/support/window_fixture.h"

namespace tarvik {
namespace {

using testing::LockHolder;
using testing::LockKind;

const QByteArray kBefore = "earlier record\r\n\r\n";
// The report before any Apply is empty: the record is the one line end.
const QByteArray kSaved = kBefore + "\r\n";

class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the save showed while it waited.
struct WaitSeen {
    QString text;
    bool modal = false;
    bool busyCursor = false;
    bool windowPainted = false;
    QByteArray fileMeanwhile;
    std::size_t messagesMeanwhile = 0;
};

class LockWaitDialogTest : public testing::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        fileName_ = QDir(folder_.path()).filePath(QStringLiteral("report.txt"));
        {
            QFile file(fileName_);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kBefore) == kBefore.size());
        }
        window_->installEventFilter(&paints_);
    }

    void holdLock(LockKind kind) {
        holder_.emplace(kind, fileName_);
        ASSERT_TRUE(holder_->locked());
    }

    // Keeps what the waiting save shows, then `act`s as the user or the holder.
    std::function<void(QProgressDialog*)> seeThen(std::function<void(QProgressDialog*)> act) {
        return [this, act = std::move(act)](QProgressDialog* dialog) {
            seen_.text = dialog->labelText();
            seen_.modal = dialog->isModal();
            const QCursor* cursor = QApplication::overrideCursor();
            seen_.busyCursor = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
            const int paintsBefore = paints_.paints;
            window_->update();
            QApplication::processEvents();
            seen_.windowPainted = paints_.paints > paintsBefore;
            seen_.fileMeanwhile = content();
            seen_.messagesMeanwhile = queues_.messages.size();
            act(dialog);
        };
    }

    QByteArray content() const {
        QFile file(fileName_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    void expectSeenWhileWaiting() const {
        EXPECT_EQ(seen_.text, LockWaitText(fileName_));
        EXPECT_TRUE(seen_.text.contains(fileName_)) << seen_.text.toStdString();
        EXPECT_TRUE(seen_.modal) << "the window took other input while Save waited";
        EXPECT_TRUE(seen_.busyCursor);
        EXPECT_TRUE(seen_.windowPainted) << "the window did not repaint while Save waited";
        EXPECT_EQ(seen_.fileMeanwhile, kBefore) << "wrote before it had the lock";
        EXPECT_EQ(seen_.messagesMeanwhile, 0u);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
    }

    QTemporaryDir folder_;
    QString fileName_;
    std::optional<LockHolder> holder_;
    PaintCounter paints_;
    WaitSeen seen_;
};

class ReleasedLockTest : public LockWaitDialogTest,
                         public ::testing::WithParamInterface<LockKind> {};

TEST_P(ReleasedLockTest, SaveFinishesOnceTheOtherProgramReleasesTheLock) {
    holdLock(GetParam());
    queues_.saveAnswers.push_back(fileName_);
    {
        // The box closes by itself once the lock is free.
        testing::ModalAnswer<QProgressDialog> release(
            seeThen([this](QProgressDialog*) { ASSERT_TRUE(holder_->release()); }));
        Click(Control::cmdSave);
    }

    expectSeenWhileWaiting();
    EXPECT_EQ(content(), kSaved);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages.front().title, QStringLiteral("Saved"));
    EXPECT_EQ(queues_.messages.front().text, QStringLiteral("Your parameters have been saved."));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReleasedLockTest,
                         ::testing::Values(LockKind::Flock, LockKind::Posix, LockKind::Ofd),
                         [](const auto& info) { return testing::LockKindName(info.param); });

// The other program saves its own version over the name, then lets go of
// the old file: the record goes to the file the name leads to, and the old
// one, kept open here, gets nothing.
TEST_F(LockWaitDialogTest, SaveFollowsTheNameToAFileSavedOverItMeanwhile) {
    holdLock(LockKind::Posix);
    QFile oldFile(fileName_);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray version = "the other program's version\r\n";
    queues_.saveAnswers.push_back(fileName_);
    {
        testing::ModalAnswer<QProgressDialog> saveOver(seeThen([&](QProgressDialog*) {
            const QString next = fileName_ + QStringLiteral(".new");
            QFile file(next);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(version) == version.size());
            file.close();
            ASSERT_EQ(::rename(QFile::encodeName(next).constData(),
                               QFile::encodeName(fileName_).constData()),
                      0);
            ASSERT_TRUE(holder_->release());
        }));
        Click(Control::cmdSave);
    }

    expectSeenWhileWaiting();
    EXPECT_EQ(content(), version + "\r\n");
    EXPECT_EQ(oldFile.readAll(), kBefore);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages.front().title, QStringLiteral("Saved"));
}

struct StopCase {
    const char* name;
    LockKind kind;
    std::function<void(QProgressDialog*)> stop;
};

void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

class StopWaitingTest : public LockWaitDialogTest,
                        public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWaitingTest, EndsTheSaveWithNothingWrittenAndNothingShown) {
    holdLock(GetParam().kind);
    queues_.saveAnswers.push_back(fileName_);
    {
        testing::ModalAnswer<QProgressDialog> stop(seeThen(GetParam().stop));
        Click(Control::cmdSave);
    }

    expectSeenWhileWaiting();
    EXPECT_EQ(content(), kBefore);
    EXPECT_TRUE(queues_.messages.empty());

    // Nothing stays open or waiting: once the other program lets go, Save
    // works at once, with no box.
    ASSERT_TRUE(holder_->release());
    queues_.saveAnswers.push_back(fileName_);
    Click(Control::cmdSave);
    EXPECT_EQ(content(), kSaved);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_EQ(queues_.messages.front().title, QStringLiteral("Saved"));
}

INSTANTIATE_TEST_SUITE_P(Stops, StopWaitingTest,
                         // Each way of stopping under another kind of lock.
                         ::testing::Values(StopCase{"CancelButtonUnderFlock", LockKind::Flock,
                                                    [](QProgressDialog* dialog) {
                                                        auto* cancel =
                                                            dialog->findChild<QPushButton*>();
                                                        ASSERT_NE(cancel, nullptr);
                                                        QTest::mouseClick(cancel, Qt::LeftButton);
                                                    }},
                                           StopCase{"EscapeKeyUnderPosixLock", LockKind::Posix,
                                                    [](QProgressDialog* dialog) {
                                                        QTest::keyClick(dialog, Qt::Key_Escape);
                                                    }},
                                           StopCase{
                                               "CloseControlUnderOfdLock", LockKind::Ofd,
                                               [](QProgressDialog* dialog) { dialog->close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
