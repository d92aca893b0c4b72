/*
 * Checks ExtentProgress while the read blocks the window's own thread. The result of report()
 * tells the read whether to go on: true while nobody has cancelled, false after a click on Cancel.
 * The fixture shows an owner window first, and the tests build their progress over it, so the
 * dialog's parent and its modality can be checked.
 */
#include "import/dialog/extent_progress.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <stdexcept>

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;

class EnvelopeProgressTest : public ::testing::Test {
  protected:
    EnvelopeProgressTest() {
        owner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    QWidget owner;
};

TEST_F(EnvelopeProgressTest, AShortReadShowsNothing) {
    ExtentProgress progress(&owner, u"parcels"_s);
    EXPECT_TRUE(progress.report(0.0));
    EXPECT_TRUE(progress.report(0.5));
    EXPECT_TRUE(progress.report(1.0));
    EXPECT_FALSE(progress.dialog().isVisible());
}

TEST_F(EnvelopeProgressTest, ALongReadShowsItOverTheOwnerAndCancelEndsIt) {
    ExtentProgress progress(&owner, u"parcels"_s);
    EXPECT_TRUE(progress.report(0.0));
    // The read blocks the thread; the dialog shows at the next report after the delay.
    QThread::msleep(ExtentProgress::kShowAfterMilliseconds + 100);
    EXPECT_TRUE(progress.report(0.01));
    const QProgressDialog& dialog = progress.dialog();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.parentWidget(), &owner);
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog.labelText().contains(u"parcels"_s));

    auto* cancel = dialog.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), u"Cancel"_s);
    // The click must stick: the next report returns false and so does the one after it, so a read
    // that asks twice is still told to stop.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(progress.report(0.02));
    EXPECT_FALSE(progress.report(0.03));
}

TEST_F(EnvelopeProgressTest, TheCursorIsBusyForTheWholeReadAndRestoredAfterAFailure) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        ExtentProgress progress(&owner, u"parcels"_s);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Leaving the block destroys progress before the handler runs, and that alone has to
        // restore the cursor.
        throw std::runtime_error("the read failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tarvik::import
