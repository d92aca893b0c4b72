#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <cmath>
#include <memory>

#include "tests/support/qt_printers.h"
#include "tests/support/window_fixture.h"
#include "window/control_layout.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(kind) : QString();
}

class Accessibility : public testing::WindowFixture {
  protected:
    void Type(Control control, const char* text) {
        WindowFixture::Type(control, QString::fromLatin1(text));
    }
};

TEST_F(Accessibility, EveryControlThatTakesTheFocusHasANameFromTheStart) {
    for (const ControlLayout& layout : WindowLayout()) {
        if (layout.kind == ControlKind::Label || layout.kind == ControlKind::FilledRectangle) {
            continue;
        }
        SCOPED_TRACE(ControlName(layout.control).toStdString());
        EXPECT_FALSE(AccessibleText(window_->widget(layout.control), QAccessible::Name).isEmpty());
    }
}

// An extent far too wide for the accuracy fills every value label and the
// warning; then nothing but the painted band (and the coordinate system's
// label, empty for a typed extent) is left without a name, and a
// value label's name is its value, so that the value is what is read out.
TEST_F(Accessibility, AfterAnAnalysisEveryControlButTheBandHasANameAndLabelsReadTheirText) {
    Type(Control::txtMinX, "0");
    Type(Control::txtMaxX, "1000000000");
    Type(Control::txtMinY, "0");
    Type(Control::txtMaxY, "1000000000");
    Type(Control::cmbAccuracy, "0.000001");
    QTest::mouseClick(window_->widget(Control::cmdApply), Qt::LeftButton);
    ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
    ASSERT_TRUE(window_->widget(Control::lblWarning)->isVisible());

    for (const ControlLayout& layout : WindowLayout()) {
        if (layout.kind == ControlKind::FilledRectangle) continue;
        SCOPED_TRACE(ControlName(layout.control).toStdString());
        QWidget* widget = window_->widget(layout.control);
        const QString name = AccessibleText(widget, QAccessible::Name);
        // Nothing changed since the Apply, so the stale note stays empty.
        if (layout.control != Control::lblStale) {
            EXPECT_FALSE(name.isEmpty());
        }
        if (layout.kind == ControlKind::Label) {
            EXPECT_EQ(name, window_->caption(layout.control));
        }
    }
}

struct ExpectedTexts {
    Control control;
    const char* name;         // nullptr: not checked here
    const char* description;  // nullptr: not checked here
};

// Typed from what a screen reader user should hear.
// clang-format off
const ExpectedTexts kExpectedTexts[] = {
    {Control::txtMinX, "Minimum X", nullptr},
    {Control::txtMaxX, "Maximum X", nullptr},
    {Control::txtMinY, "Minimum Y", nullptr},
    {Control::txtMaxY, "Maximum Y", nullptr},
    {Control::cmbAccuracy, "Accuracy", nullptr},
    {Control::txtIBuffer, "Buffer", nullptr},
    {Control::txtNBuffer, "North buffer", nullptr},
    {Control::txtSBuffer, "South buffer", nullptr},
    {Control::txtEBuffer, "East buffer", nullptr},
    {Control::txtWBuffer, "West buffer", nullptr},
    {Control::rbtAnisotropic, "Anisotropic", nullptr},
    {Control::cmdWhyAdd, "Why Add?", nullptr},
    {Control::lblMinXDomain, nullptr, "Minimum X of the domain"},
    {Control::lblMaxYDomain, nullptr, "Maximum Y of the domain"},
    {Control::lblPrecision, nullptr, "Precision"},
    {Control::lblPrec, "Precision", nullptr},
    {Control::rbtNone, "None", "Buffer mode"},
    {Control::rbtIsotropic, "Isotropic", "Buffer mode"},
    {Control::Picture1, "Domain diagram",
     "The extent of the data drawn as a rectangle inside the square of the domain, "
     "2^31 storage units on each axis"},
};
// clang-format on

TEST_F(Accessibility, ControlsSayWhatTheyAre) {
    for (const ExpectedTexts& row : kExpectedTexts) {
        SCOPED_TRACE(ControlName(row.control).toStdString());
        QWidget* widget = window_->widget(row.control);
        ASSERT_TRUE(widget);
        if (row.name) {
            EXPECT_EQ(AccessibleText(widget, QAccessible::Name), QString::fromUtf8(row.name));
        }
        if (row.description) {
            EXPECT_EQ(AccessibleText(widget, QAccessible::Description),
                      QString::fromUtf8(row.description));
        }
    }
}

// The accuracy box is named for what it is for, whatever it holds; what it
// holds is its value, and its field says the same.
TEST_F(Accessibility, TheAccuracyBoxKeepsItsNameAndHoldsItsTextAsValue) {
    QWidget* combo = window_->widget(Control::cmbAccuracy);
    QWidget* field = combo->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    for (const char* typed : {"Accuracy Value", "0.001", ""}) {
        SCOPED_TRACE(typed);
        window_->setText(Control::cmbAccuracy, QString::fromLatin1(typed));
        EXPECT_EQ(AccessibleText(combo, QAccessible::Name), u"Accuracy"_qs);
        EXPECT_EQ(AccessibleText(combo, QAccessible::Value), QString::fromLatin1(typed));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->role(), QAccessible::ComboBox);
        EXPECT_EQ(AccessibleText(field, QAccessible::Name), u"Accuracy"_qs);
    }
}

// ---- keyboard ---------------------------------------------------------------

struct MenuKeyCase {
    const char* name;
    Control focus;
    QKeyCombination keys;
    bool menu;  // the output area's menu pops up at the focus
};

// clang-format off
const MenuKeyCase kMenuKeys[] = {
    {"Shift+F10 on the diagram", Control::Picture1, Qt::ShiftModifier | Qt::Key_F10, true},
    {"Menu key on the diagram", Control::Picture1, QKeyCombination(Qt::Key_Menu), true},
    {"Shift+F10 in a box", Control::txtMinX, Qt::ShiftModifier | Qt::Key_F10, false},
    {"Menu key on a button", Control::cmdApply, QKeyCombination(Qt::Key_Menu), false},
};
// clang-format on

TEST_F(Accessibility, ShiftF10AndTheMenuKeyOpenTheOutputMenuAtTheFocus) {
    for (const MenuKeyCase& row : kMenuKeys) {
        SCOPED_TRACE(row.name);
        QWidget* focus = window_->widget(row.focus);
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 2000));
        QTest::keyClick(focus, row.keys.key(), row.keys.keyboardModifiers());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_EQ(menu != nullptr, row.menu);
        if (!menu) continue;
        QStringList entries;
        for (QAction* action : menu->actions()) entries << action->text();
        EXPECT_EQ(entries, QStringList({u"Copy Analysis"_qs, u"Copy GDAL Layer Options"_qs,
                                        u"Save Diagram As..."_qs}));
        const QRect focusOnScreen(focus->mapToGlobal(QPoint(0, 0)), focus->size());
        EXPECT_TRUE(focusOnScreen.contains(menu->pos()))
            << menu->pos().x() << "," << menu->pos().y();
        menu->close();
    }
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// The style draws the focus ring in the highlight colour: on what each kind
// of control shows it against, it stands out at 3:1, the least WCAG asks of
// a control's outline.
TEST_F(Accessibility, TheFocusRingStandsOutOnEveryControlThatTakesTheFocus) {
    for (const ControlLayout& layout : WindowLayout()) {
        if (layout.kind == ControlKind::Label || layout.kind == ControlKind::FilledRectangle) {
            continue;
        }
        SCOPED_TRACE(ControlName(layout.control).toStdString());
        const QPalette& palette = window_->widget(layout.control)->palette();
        // Option buttons draw on their own blue; buttons and boxes on their
        // grey face or white field; the diagram on its white surface.
        const QColor behind = layout.kind == ControlKind::OptionButton
                                  ? palette.color(QPalette::Window)
                              : layout.kind == ControlKind::Button ? palette.color(QPalette::Button)
                                                                   : palette.color(QPalette::Base);
        EXPECT_GE(Contrast(palette.color(QPalette::Highlight), behind), 3.0)
            << palette.color(QPalette::Highlight).name().toStdString() << " on "
            << behind.name().toStdString();
    }
}

TEST_F(Accessibility, TheDiagramShowsWhenItHasTheFocus) {
    QWidget* picture = window_->widget(Control::Picture1);
    window_->widget(Control::txtMinX)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picture->hasFocus(); }, 2000));
    const QImage without = picture->grab().toImage();
    picture->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->hasFocus(); }, 2000));
    const QImage with = picture->grab().toImage();
    EXPECT_NE(with, without);
    // The ring keeps off the drawing surface, which stays as it was.
    const QRect surface = static_cast<QFrame*>(picture)->contentsRect();
    EXPECT_EQ(with.copy(surface), without.copy(surface));
}

}  // namespace
}  // namespace tarvik
