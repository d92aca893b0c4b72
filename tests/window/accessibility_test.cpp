#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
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
    {Control::Picture1, "Domain diagram",
     "The extent of the data drawn as a rectangle inside the square of the domain, "
     "2^31 storage units on each axis"},
};
// clang-format on

TEST_F(Accessibility, ControlsSayWhatTheyAre) {
    for (const ExpectedTexts& row : kExpectedTexts) {
        SCOPED_TRACE(ControlName(row.control).toStdString());
        QWidget* widget = window_->widget(row.control);
        // Qt names an editable combo box by its text on Linux; what is typed
        // into is its field.
        if (row.control == Control::cmbAccuracy) widget = widget->findChild<QLineEdit*>();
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

}  // namespace
}  // namespace tarvik
