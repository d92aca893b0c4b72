#pragma once

// The window fixture for the Finest Fit and output-menu tests.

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
#include "tests/support/queued_dialogs.h"
#include "tests/support/window_fixture.h"
#include "window/frm_tarvik.h"

namespace tarvik::testing {

// The window with the stand-in import module, and the right clicks and keys
// of the output menu.
class AnalysisWindowTest : public WindowFixture {
  protected:
    void SetUp() override {
        Open(std::make_unique<QueuedDialogs>(queues_), {QStringLiteral(TARVIK_FAKE_MODULE_DIR)});
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        WindowFixture::TearDown();
    }

    // A key pressed with the focus where it is, through the window system.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window_->windowHandle(), key, modifiers);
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
};

}  // namespace tarvik::testing
