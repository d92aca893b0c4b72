#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "tests/support/documented_placeholders.h"
#include "tests/support/qt_printers.h"
#include "tests/support/window_fixture.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(kind) : QString();
}

QString Name(QWidget* widget) { return AccessibleText(widget, QAccessible::Name); }

QStringList Words(const QString& text) {
    return text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class Accessibility : public testing::WindowFixture {
  protected:
    void Type(Control control, const char* text) {
        WindowFixture::Type(control, QString::fromLatin1(text));
    }

    // The window's controls as a screen reader walks them.
    QList<QWidget*> Controls() const {
        return window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }
};

bool TakesTheFocus(const QWidget* widget) { return widget->focusPolicy() != Qt::NoFocus; }

TEST_F(Accessibility, EveryControlThatTakesTheFocusHasANameFromTheStart) {
    for (QWidget* control : Controls()) {
        if (!TakesTheFocus(control)) continue;
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(Name(control).isEmpty());
    }
}

// An extent far too wide for the accuracy fills every value label and the
// warning; then nothing but the painted band (and the coordinate system's
// label, empty for a typed extent) is left without a name, and a label's
// name is the text it shows, so that the value is what is read out.
TEST_F(Accessibility, AfterAnAnalysisEveryControlButTheBandHasANameAndLabelsReadTheirText) {
    TypeExtent("0", "1000000000", "0", "1000000000", "0.000001");
    Click(Control::cmdApply);
    ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
    ASSERT_TRUE(W(Control::lblWarning)->isVisible());

    for (QWidget* control : Controls()) {
        auto* label = qobject_cast<QLabel*>(control);
        if (!label && !TakesTheFocus(control)) continue;  // the band
        SCOPED_TRACE(control->objectName().toStdString());
        // Nothing changed since the Apply, so the stale note stays empty,
        // and nothing was checked, so the check's line does too.
        if (control != W(Control::lblStale) && control != W(Control::lblCheck)) {
            EXPECT_FALSE(Name(control).isEmpty());
        }
        if (label) {
            EXPECT_EQ(Name(label), label->text());
        }
    }
}

// A listener who cannot see the window reads each label as it stands now, not
// as it stood when first read: the name follows every new result and the
// emptying by Clear All.
TEST_F(Accessibility, LabelsAreReadAsTheyShowNow) {
    const QString warning =
        u"Warning: Insufficient Domain Space! Change the accuracy or select a smaller extent."_qs;
    QWidget* minX = W(Control::lblMinXDomain);
    QWidget* precision = W(Control::lblPrecision);

    TypeExtent("0", "1000000000", "0", "1000000000", "0.000001");
    Click(Control::cmdApply);
    ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
    EXPECT_EQ(Name(W(Control::lblWarning)), warning);
    EXPECT_EQ(Name(precision), u"1000000"_qs);
    EXPECT_FALSE(Name(minX).isEmpty());

    // At accuracy 1 the domain is 2^31 units wide about the centre 5e8.
    Type(Control::cmbAccuracy, "1");
    Click(Control::cmdApply);
    EXPECT_FALSE(W(Control::lblWarning)->isVisible());
    EXPECT_EQ(Name(precision), u"1"_qs);
    EXPECT_EQ(Name(minX), u"-573741824"_qs);

    Click(Control::cmdClearAll);
    EXPECT_EQ(Name(minX), QString());
    EXPECT_EQ(Name(precision), QString());
    EXPECT_EQ(Name(W(Control::lblWarning)), QString());
}

struct ControlText {
    Control control;
    const char* text;
};

// The captions the window shows on its buttons and options.
// clang-format off
const ControlText kButtonsAndOptions[] = {
    {Control::cmdImport, "Import"},
    {Control::cmdAdd, "Add"},
    {Control::cmdWhyAdd, "Why Add?"},
    {Control::cmdAccuracy, "Accuracy?"},
    {Control::cmdFinestFit, "Finest Fit"},
    {Control::cmdCoordinateSystem, "System..."},
    {Control::cmdCheckData, "Check Data"},
    {Control::cmdApply, "Apply"},
    {Control::cmdClearAll, "Clear All"},
    {Control::cmdSave, "Save"},
    {Control::cmdExit, "Exit"},
    {Control::rbtNone, "None"},
    {Control::rbtIsotropic, "Isotropic"},
    {Control::rbtAnisotropic, "Anisotropic"},
};
// clang-format on

// Heard as seen: a button or an option is read by the caption it shows.
TEST_F(Accessibility, ButtonsAndOptionsAreReadByTheirCaptions) {
    for (const ControlText& row : kButtonsAndOptions) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Name(W(row.control)), QString::fromUtf8(row.text));
    }
}

// The options stand under the heading "Buffer:"; a listener hears them as
// one group of the buffer's modes.
TEST_F(Accessibility, TheThreeOptionsSayTheyAreTheBuffersModes) {
    const QString group = AccessibleText(W(Control::rbtNone), QAccessible::Description);
    EXPECT_TRUE(Words(group).contains(u"buffer"_qs)) << group.toStdString();
    for (Control option : {Control::rbtIsotropic, Control::rbtAnisotropic}) {
        EXPECT_EQ(AccessibleText(W(option), QAccessible::Description), group);
    }
}

// An input has no caption beside it: its name says in its placeholder's words
// what it is for, and stays while what it holds, its value, changes. Qt on
// its own would name the accuracy box by its text.
TEST_F(Accessibility, EachInputIsNamedInItsPlaceholdersWordsAndHoldsItsTextAsValue) {
    QSet<QString> names;
    for (const testing::DocumentedPlaceholder& row : testing::kDocumentedPlaceholders) {
        const QString placeholder = QString::fromUtf8(row.text);
        SCOPED_TRACE(row.text);
        QWidget* input = W(row.control);
        const QString name = Name(input);
        ASSERT_FALSE(name.isEmpty());
        for (const QString& word : Words(name)) {
            EXPECT_TRUE(Words(placeholder).contains(word)) << name.toStdString();
        }
        names << name;
        for (const QString& shown : {placeholder, u"12.5"_qs, QString()}) {
            if (shown != placeholder) window_->setText(row.control, shown);
            EXPECT_EQ(Name(input), name);
            EXPECT_EQ(AccessibleText(input, QAccessible::Value), shown);
        }
    }
    // Two inputs of one name could not be told apart.
    EXPECT_EQ(names.size(), std::size(testing::kDocumentedPlaceholders));

    // The field inside the accuracy box, which takes the typing, is named
    // the same.
    QWidget* accuracy = W(Control::cmbAccuracy);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(accuracy)->role(), QAccessible::ComboBox);
    EXPECT_EQ(Name(Edit(Control::cmbAccuracy)), Name(accuracy));
}

struct ValueUnderHeading {
    Control value;
    Control heading;
    const char* headingText;
};

// Each value label and the heading the window shows above it.
// clang-format off
const ValueUnderHeading kValueLabels[] = {
    {Control::lblMaxYDomain, Control::lblMaxY, "Max Y"},
    {Control::lblMinXDomain, Control::lblMinX, "Min X"},
    {Control::lblMaxXDomain, Control::lblMaxX, "Max X"},
    {Control::lblMinYDomain, Control::lblMinY, "Min Y"},
    {Control::lblPrecision, Control::lblPrec, "Precision"},
};
// clang-format on

// A value is read by itself; what it is, which a sighted user takes from the
// heading above, its description spells out: every word of the heading
// begins a word of it ("Min" of "Minimum").
TEST_F(Accessibility, EachValueLabelSaysWhichHeadingItStandsUnder) {
    for (const ValueUnderHeading& row : kValueLabels) {
        SCOPED_TRACE(row.headingText);
        EXPECT_EQ(Name(W(row.heading)), QString::fromUtf8(row.headingText));
        const QString description = AccessibleText(W(row.value), QAccessible::Description);
        for (const QString& headingWord : Words(QString::fromUtf8(row.headingText))) {
            EXPECT_TRUE(std::ranges::any_of(Words(description), [&](const QString& word) {
                return word.startsWith(headingWord);
            })) << description.toStdString();
        }
    }
}

// The diagram draws no text of its own: its name and description say it is
// the domain's square, 2^31 units a side as its axis labels mark it.
TEST_F(Accessibility, TheDiagramSaysItIsTheSquareOfTheDomain) {
    QWidget* picture = W(Control::Picture1);
    EXPECT_TRUE(Words(Name(picture)).contains(u"domain"_qs)) << Name(picture).toStdString();
    const QString description = AccessibleText(picture, QAccessible::Description);
    EXPECT_TRUE(description.contains(Name(W(Control::lbly)))) << description.toStdString();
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
                                        u"Save Diagram As..."_qs, QString(), u"Check Data"_qs,
                                        u"Use the Grid of a Feature Class..."_qs}));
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
    for (QWidget* control : Controls()) {
        if (!TakesTheFocus(control)) continue;
        SCOPED_TRACE(control->objectName().toStdString());
        const QPalette& palette = control->palette();
        // Option buttons draw on their own blue; buttons and boxes on their
        // grey face or white field; the diagram on its white surface.
        // The ring shows on an enabled control only (Check Data waits for
        // data), so its colours are the active ones.
        const auto active = [&](QPalette::ColorRole role) {
            return palette.color(QPalette::Active, role);
        };
        const QColor behind = qobject_cast<QRadioButton*>(control)  ? active(QPalette::Window)
                              : qobject_cast<QPushButton*>(control) ? active(QPalette::Button)
                                                                    : active(QPalette::Base);
        EXPECT_GE(Contrast(active(QPalette::Highlight), behind), 3.0)
            << active(QPalette::Highlight).name().toStdString() << " on "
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

// A box that shows its placeholder holds no value: a reader hears the
// placeholder as the box's text, and its description says the box is empty.
// Typing a value takes the description away; the placeholder put back, by
// the focus leaving an emptied box or by Clear All, brings it back.
TEST_F(Accessibility, BoxesShowingTheirPlaceholderAreDescribedAsEmpty) {
    const QString empty = u"Empty: the text only says what belongs in the box"_qs;
    struct Box {
        Control control;
        Control mode;  // the option that shows it
    };
    const Box boxes[] = {
        {Control::txtMinX, Control::rbtNone},
        {Control::txtMaxX, Control::rbtNone},
        {Control::txtMinY, Control::rbtNone},
        {Control::txtMaxY, Control::rbtNone},
        {Control::cmbAccuracy, Control::rbtNone},
        {Control::txtIBuffer, Control::rbtIsotropic},
        {Control::txtNBuffer, Control::rbtAnisotropic},
        {Control::txtEBuffer, Control::rbtAnisotropic},
        {Control::txtSBuffer, Control::rbtAnisotropic},
        {Control::txtWBuffer, Control::rbtAnisotropic},
    };
    // The box as a reader finds it, and the field typed into, which is
    // another object for the accuracy's combo box.
    const auto descriptions = [&](Control control) {
        return QStringList{AccessibleText(W(control), QAccessible::Description),
                           AccessibleText(Edit(control), QAccessible::Description)};
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(window_->widget(box.control)->objectName().toStdString());
        Click(box.mode);
        const QString placeholder = Text(box.control);
        EXPECT_EQ(descriptions(box.control), QStringList({empty, empty}));

        Type(box.control, "12");
        EXPECT_EQ(descriptions(box.control), QStringList({QString(), QString()}));
        // Its own words typed in are the placeholder again.
        Type(box.control, placeholder.toLatin1().constData());
        EXPECT_EQ(descriptions(box.control), QStringList({empty, empty}));

        Type(box.control, "");
        Click(box.control == Control::txtMinX ? Control::txtMaxX : Control::txtMinX);
        ASSERT_EQ(Text(box.control), placeholder);
        EXPECT_EQ(descriptions(box.control), QStringList({empty, empty}));
        // What the box reads as its text stays the placeholder.
        EXPECT_EQ(AccessibleText(Edit(box.control), QAccessible::Value), placeholder);

        Type(box.control, "-3");
        Click(Control::cmdClearAll);
        EXPECT_EQ(descriptions(box.control), QStringList({empty, empty}));
    }
}

}  // namespace
}  // namespace tarvik
