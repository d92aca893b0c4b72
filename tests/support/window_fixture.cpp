/*
 * Opens the window and drives it with synthetic mouse and key events, so input takes the path a
 * user's would. Open has to succeed first, since the other helpers look up widgets in window_ or
 * rely on the focus. Type and Paste build on Click, which puts the cursor in the field, and
 * TypeExtent builds on Type.
 */
#include "tests/support/window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "window/import_module_loader.h"

namespace tarvik::testing {

void WindowFixture::Open(std::unique_ptr<Dialogs> dialogs, const QStringList& moduleFolders) {
    // On a second Open in one test, the new window is built before the old one is destroyed.
    window_ = std::make_unique<FrmTarvik>(std::move(dialogs),
                                          std::make_unique<ImportModuleLoader>(moduleFolders));
    window_->Form_Load();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    // A failed ASSERT leaves only Open; a test that calls it directly runs on unless it checks for
    // the failure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

QComboBox* WindowFixture::Combo() const {
    return qobject_cast<QComboBox*>(W(Control::cmbAccuracy));
}

QLineEdit* WindowFixture::Edit(Control control) const {
    if (auto* combo = qobject_cast<QComboBox*>(W(control))) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(W(control));
}

QString WindowFixture::FocusName() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

void WindowFixture::Click(Control control) {
    QWidget* target = control == Control::cmbAccuracy ? Edit(control) : W(control);
    // The circle sits at the left end: a button 20 high is clicked at (10, 10), however wide its
    // label is.
    const QPoint where = qobject_cast<QRadioButton*>(target)
                             ? QPoint(target->height() / 2, target->height() / 2)
                             : target->rect().center();
    QTest::mouseClick(target, Qt::LeftButton, {}, where);
}

void WindowFixture::Type(Control control, const QString& text) {
    Click(control);
    QLineEdit* target = Edit(control);
    // With the old text selected, the first key typed replaces it.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        // Typing an empty string sends no keys and would leave the old text, so the selection is
        // deleted instead.
        QTest::keyClick(target, Qt::Key_Delete);
    } else {
        QTest::keyClicks(target, text);
    }
}

void WindowFixture::Paste(Control control, const QString& text) {
    Click(control);
    // Replaces whatever the clipboard held, including anything the window copied earlier.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(Edit(control), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit(control), Qt::Key_V, Qt::ControlModifier);
}

// The key goes to whichever widget has the focus, so one must have it.
void WindowFixture::Tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

// Both X values come before the Y values, unlike the corner order of catalog::Extent.
void WindowFixture::TypeExtent(const char* minX, const char* maxX, const char* minY,
                               const char* maxY, const char* accuracy) {
    Type(Control::txtMinX, QString::fromLatin1(minX));
    Type(Control::txtMaxX, QString::fromLatin1(maxX));
    Type(Control::txtMinY, QString::fromLatin1(minY));
    Type(Control::txtMaxY, QString::fromLatin1(maxY));
    if (accuracy) Type(Control::cmbAccuracy, QString::fromLatin1(accuracy));
}

}  // namespace tarvik::testing
