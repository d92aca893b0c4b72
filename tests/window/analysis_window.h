#pragma once

// A shown, active window answered by QueuedDialogs, with the real clicks and
// keys a user would give it, for the Finest Fit and output-menu tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "tests/support/qt_printers.h"
#include "tests/window/queued_dialogs.h"
#include "window/frm_tarvik.h"

namespace tarvik::testing {

class AnalysisWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTarvik>(std::make_unique<QueuedDialogs>(queues_),
                                              std::make_unique<ImportModuleLoader>(QStringList{
                                                  QStringLiteral(TARVIK_FAKE_MODULE_DIR)}));
        window_->Form_Load();
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        window_.reset();
    }

    QWidget* W(Control control) const { return window_->widget(control); }
    QComboBox* Combo() const { return qobject_cast<QComboBox*>(W(Control::cmbAccuracy)); }
    QWidget* Field(Control control) const {
        return control == Control::cmbAccuracy ? Combo()->lineEdit() : W(control);
    }

    void Click(Control control) {
        QWidget* target = Field(control);
        const QPoint where = qobject_cast<QRadioButton*>(target)
                                 ? QPoint(target->height() / 2, target->height() / 2)
                                 : target->rect().center();
        QTest::mouseClick(target, Qt::LeftButton, {}, where);
    }
    void Type(Control control, const QString& text) {
        Click(control);
        QTest::keyClick(Field(control), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(Field(control), Qt::Key_Delete);
        } else {
            QTest::keyClicks(Field(control), text);
        }
    }
    // A key pressed with the focus where it is, through the window system.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window_->windowHandle(), key, modifiers);
    }
    void TypeExtent(const char* minX, const char* maxX, const char* minY, const char* maxY) {
        Type(Control::txtMinX, QString::fromLatin1(minX));
        Type(Control::txtMaxX, QString::fromLatin1(maxX));
        Type(Control::txtMinY, QString::fromLatin1(minY));
        Type(Control::txtMaxY, QString::fromLatin1(maxY));
    }

    // A right click on a control; the output menu, when it popped up.
    // The click goes through the window system, as a user's does, so that
    // the window turns it into a context-menu request.
    QMenu* RightClick(QWidget* target, QPoint where) {
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          target->mapTo(window_.get(), where));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && !QTest::qWaitForWindowExposed(menu)) return nullptr;
        return menu;
    }
    QMenu* RightClick(Control control) {
        return RightClick(W(control), W(control)->rect().center());
    }
    static QAction* Entry(QMenu* menu, const char* text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromLatin1(text)) return action;
        }
        return nullptr;
    }
    // Right-clicks the output area and clicks the entry; false when the menu
    // or the entry is missing or the entry is disabled.
    bool ChooseFromOutputMenu(const char* text) {
        QMenu* menu = RightClick(Control::lblPrecision);
        if (!menu) return false;
        QAction* action = Entry(menu, text);
        if (!action || !action->isEnabled()) {
            menu->close();
            return false;
        }
        const QPointer<QMenu> shown(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return !shown || !shown->isVisible();
    }

    QueuedDialogs::Queues queues_;
    std::unique_ptr<FrmTarvik> window_;
};

}  // namespace tarvik::testing
