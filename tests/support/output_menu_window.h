#pragma once

// The window and the right clicks and keys of its output menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "tests/support/window_fixture.h"

namespace tarvik::testing {

class OutputMenuWindowTest : public WindowFixture {
  protected:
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
