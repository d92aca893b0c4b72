/*
 * Builds the window without a user and compares its direct children with two sources: the layout
 * table that the program itself uses, which covers every control, and a short list typed by hand,
 * which catches errors in that table. The fixture constructs the window and then runs Form_Load,
 * which must come before the checks of the start state. Geometry, text and stacking are read from
 * the widgets; the colours are read from an image of the painted window, after labels without text
 * and hidden coloured controls have been made visible. Twips are converted at 15 to the pixel.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "tests/support/qt_printers.h"
#include "tests/support/queued_dialogs.h"
#include "window/control_layout.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

// Pixels at 96 DPI from twips.
int Px(int twips) { return qRound(twips / 15.0); }

// Typed here and not taken from the window's code, so that a changed colour there shows up as a
// difference.
const QColor kNavy(0, 0, 64);
const QColor kBlue(0, 0, 192);
const QColor kWhite(255, 255, 255);
const QColor kRed(192, 0, 0);

// The widget class a user's control of each kind is built as.
const char* WidgetClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::FilledRectangle:
            return "QFrame";
        case ControlKind::Label:
            return "QLabel";
        case ControlKind::Button:
            return "QPushButton";
        case ControlKind::TextBox:
            return "QLineEdit";
        case ControlKind::ComboBox:
            return "QComboBox";
        case ControlKind::OptionButton:
            return "QRadioButton";
        case ControlKind::Picture:
            // Qt's class name includes the namespace, so the comparison needs it too.
            return "tarvik::PictureBox";
    }
    // Reached only by a value outside the enumeration. The empty name equals no widget class, so
    // such a row fails its check.
    return "";
}

std::optional<QColor> ForegroundSeen(Foreground foreground) {
    switch (foreground) {
        case Foreground::White:
            return kWhite;
        case Foreground::Red:
            return kRed;
        case Foreground::Default:
            break;
    }
    // No value means that the text colour is left to the widget's palette and is not checked.
    return std::nullopt;
}

// Stays in twips so that the containment test below is not blurred by rounding to pixels.
QRect TwipsRect(const ControlLayout& row) {
    return QRect(row.left, row.top, row.width, row.height);
}

// What a user sees behind a control: its own fill, or for a transparent one
// the band where it lies on the band, else the window; nothing where the
// widget keeps its own palette.
std::optional<QColor> BackgroundSeen(const ControlLayout& row) {
    switch (row.background) {
        case Background::Navy:
            return kNavy;
        case Background::Blue:
            return kBlue;
        case Background::White:
            return kWhite;
        case Background::Transparent:
            // A control counts as lying on the band only if the band contains all of it; one that
            // merely touches the band is taken to show the window. The band needs a fill of its
            // own: a transparent one would contain itself, and the call would never end.
            for (const ControlLayout& band : tarvik::WindowLayout()) {
                if (band.kind == ControlKind::FilledRectangle &&
                    TwipsRect(band).contains(TwipsRect(row))) {
                    return BackgroundSeen(band);
                }
            }
            // The window's own background, which the caption test checks separately.
            return kNavy;
        case Background::Default:
            break;
    }
    return std::nullopt;
}

// A few controls typed again as a user reads them on the window, so that a
// wrong value in the window's table is caught, not only a wrong rule.
struct TypedControl {
    const char* name;
    const char* widgetClass;
    const char* text;
    int left, top, width, height;  // twips
    // Empty for a control without a tool tip; it is compared like any other text.
    const char* toolTip;
    bool hidden;
    std::optional<QColor> background;  // nothing: the widget's own palette
    std::optional<QColor> foreground;
};

// clang-format off
const TypedControl kTypedControls[] = {
    {"txtMinX", "QLineEdit", "Minimum X Value", 120, 1560, 2175, 285, "", false, {}, {}},
    {"cmbAccuracy", "QComboBox", "Accuracy Value", 1680, 2725, 2175, 315, "", false, {}, {}},
    {"cmdFinestFit", "QPushButton", "Finest Fit", 5280, 2760, 1095, 255, "Use the finest accuracy that fits the extent", false, {}, {}},
    {"lblCoordinateSystem", "QLabel", "", 6480, 2760, 5040, 1035, "", false, kBlue, kWhite},
    {"cmdApply", "QPushButton", "Apply", 5160, 3360, 1215, 375, "Calculate the Domain extent and precision", false, {}, {}},
    {"lblBuffer", "QLabel", "Buffer:", 6240, 240, 855, 255, "", false, kBlue, kWhite},
    {"rbtIsotropic", "QRadioButton", "Isotropic", 7320, 480, 1695, 195, "", false, kBlue, kWhite},
    {"lblWarning", "QLabel", "", 2880, 3840, 8655, 255, "", true, kWhite, kRed},
    {"lblMaxY", "QLabel", "Max Y", 2040, 4320, 735, 255, "", false, kNavy, kWhite},
    {"Picture1", "tarvik::PictureBox", "", 6720, 4200, 4350, 4350, "", false, kWhite, {}},
};
// clang-format on

class WindowLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTarvik>(std::make_unique<QueuedDialogs>(queues_));
        window_->Form_Load();
    }

    // Searches direct children only, so that inner widgets, such as the edit field within the
    // combo box, cannot be found by mistake. An unknown name gives null, which the tests assert
    // against before using the result.
    QWidget* Find(const QString& name) const {
        return window_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    }
    QWidget* Find(const char* name) const { return Find(QString::fromLatin1(name)); }

    // Declared before window_ and so destroyed after it, since the dialogs that the window owns
    // work on these queues.
    QueuedDialogs::Queues queues_;
    std::unique_ptr<FrmTarvik> window_;
};

// QAbstractButton covers push buttons and option buttons alike. The band and the picture fall
// through to an empty string, which is what their rows have as text. For the editable combo box
// currentText is the text in its edit field, even if no item is selected.
QString ShownText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* textBox = qobject_cast<const QLineEdit*>(widget)) return textBox->text();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return QString();
}

TEST_F(WindowLayout, WindowHasItsCaptionAndClientSize) {
    EXPECT_EQ(window_->objectName(), QStringLiteral("frmTarvik"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tarvik"));
    EXPECT_EQ(window_->size(), QSize(Px(11625), Px(9045)));
    // The same size in plain pixels, 11625 / 15 = 775 and 9045 / 15 = 603, so that an error in the
    // conversion cannot hide in the line above.
    EXPECT_EQ(window_->size(), QSize(775, 603));
    EXPECT_EQ(window_->palette().color(QPalette::Window), kNavy);
    // A layout manager would move and resize the controls away from their fixed places.
    EXPECT_FALSE(window_->layout());
}

TEST_F(WindowLayout, EveryRowIsBuiltAsItsControl) {
    // The equal count catches a child that has no row; the loop catches a row that has no child.
    // The table is called with its namespace because the plain name means the fixture here.
    ASSERT_EQ(window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
              tarvik::WindowLayout().size());
    const QFont ordinary = window_->font();
    for (const ControlLayout& row : tarvik::WindowLayout()) {
        const QString name = ControlName(row.control);
        SCOPED_TRACE(name.toStdString());
        QWidget* widget = Find(name);
        ASSERT_TRUE(widget);
        EXPECT_STREQ(widget->metaObject()->className(), WidgetClassOf(row.kind));
        // Uses the program's own conversion. The test of the typed controls converts with Px, so
        // an error in that conversion is caught there.
        EXPECT_EQ(widget->geometry(), QRect(TwipsToPixels(row.left), TwipsToPixels(row.top),
                                            TwipsToPixels(row.width), TwipsToPixels(row.height)));
        EXPECT_EQ(ShownText(widget), QString::fromUtf8(row.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.toolTip ? row.toolTip : ""));
        // Works in both directions: a button without a tool tip fails, and so does any other
        // control that has one.
        EXPECT_EQ(!widget->toolTip().isEmpty(), row.kind == ControlKind::Button);
        // isHidden tells whether the control itself was hidden. isVisible would also be false
        // merely because the window is not shown.
        EXPECT_EQ(widget->isHidden(), row.has(look::kHidden));
        EXPECT_TRUE(widget->isEnabled());
        if (row.has(look::kHeading)) {
            EXPECT_TRUE(widget->font().bold());
            EXPECT_EQ(widget->font().pointSizeF(), 9.75);
        } else {
            EXPECT_EQ(widget->font(), ordinary);
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Only the horizontal part of the alignment matters. Comparing two truth values also
            // fails a label that is centred although its row does not say so.
            EXPECT_EQ((label->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter,
                      row.has(look::kCentred));
        }
        if (auto* option = qobject_cast<QRadioButton*>(widget)) {
            EXPECT_EQ(option->isChecked(), row.has(look::kSelected));
        }
    }
}

TEST_F(WindowLayout, TypedControlsHaveTheirPlaceTextAndToolTip) {
    for (const TypedControl& typed : kTypedControls) {
        SCOPED_TRACE(typed.name);
        QWidget* widget = Find(typed.name);
        ASSERT_TRUE(widget);
        EXPECT_STREQ(widget->metaObject()->className(), typed.widgetClass);
        // Each number is rounded on its own: txtMinX at 120, 1560 with size 2175 by 285 becomes 8,
        // 104 with 145 by 19, and the top 2725 of cmbAccuracy becomes 182.
        EXPECT_EQ(widget->geometry(),
                  QRect(Px(typed.left), Px(typed.top), Px(typed.width), Px(typed.height)));
        EXPECT_EQ(ShownText(widget), QString::fromUtf8(typed.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(typed.toolTip));
        EXPECT_EQ(widget->isHidden(), typed.hidden);
    }
}

// The band runs past the window's right edge, where the window cuts it off;
// every other control is whole on the window.
TEST_F(WindowLayout, ControlsLieInsideTheWindow) {
    const QRect client = window_->rect();
    for (QWidget* widget : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(widget->objectName().toStdString());
        if (widget->objectName() == QStringLiteral("shpInput")) {
            // The part of the band inside the window must be as wide as the window, so no strip is
            // left open at either side.
            EXPECT_EQ(widget->geometry().intersected(client).width(), client.width());
        } else {
            EXPECT_TRUE(client.contains(widget->geometry()));
        }
    }
}

// A control that takes the focus under another could be clicked by no one.
// The west and east buffer boxes lie over the isotropic one, but no buffer
// mode shows them together.
TEST_F(WindowLayout, ControlsThatTakeTheFocusDoNotOverlap) {
    // Accepts the pair in either order. If neither name is the isotropic box, other stays empty
    // and the overlap is refused.
    const auto mayOverlap = [](const QString& a, const QString& b) {
        const QString isotropic = QStringLiteral("txtIBuffer");
        const QString other = a == isotropic ? b : b == isotropic ? a : QString();
        return other == QStringLiteral("txtWBuffer") || other == QStringLiteral("txtEBuffer");
    };
    QList<QWidget*> focusable;
    for (QWidget* widget : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->focusPolicy() != Qt::NoFocus) focusable << widget;
    }
    // Labels and the band take no focus; every other control does.
    const auto takesFocus = [](const ControlLayout& row) {
        return row.kind != ControlKind::Label && row.kind != ControlKind::FilledRectangle;
    };
    // Checks the focus policies against the table. A control that wrongly refuses the focus would
    // otherwise drop out of the list and escape the overlap test.
    ASSERT_EQ(focusable.size(), std::ranges::count_if(tarvik::WindowLayout(), takesFocus));
    int overlaps = 0;
    for (qsizetype i = 0; i < focusable.size(); ++i) {
        // Starting after i visits each pair once, so the count below is a count of pairs.
        for (qsizetype j = i + 1; j < focusable.size(); ++j) {
            const QString a = focusable[i]->objectName();
            const QString b = focusable[j]->objectName();
            if (!focusable[i]->geometry().intersects(focusable[j]->geometry())) continue;
            ++overlaps;
            EXPECT_TRUE(mayOverlap(a, b)) << a.toStdString() << " overlaps " << b.toStdString();
        }
    }
    // The two permitted pairs must really occur. If the boxes are moved apart, this fails and
    // shows that the exception is no longer needed.
    EXPECT_EQ(overlaps, 2);
}

TEST_F(WindowLayout, StartStateOfTheInputs) {
    auto* combo = qobject_cast<QComboBox*>(Find("cmbAccuracy"));
    ASSERT_TRUE(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QStringList expected;
    for (const char* item : {"1", "0.1", "0.01", "0.001", "0.0001", "0.00001", "0.000001"}) {
        expected << QString::fromLatin1(item);
    }
    EXPECT_EQ(items, expected);
    // Index -1 together with a text means that the placeholder stands only in the edit field and
    // is not one of the seven items.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Accuracy Value"));
    EXPECT_TRUE(combo->isEditable());

    EXPECT_TRUE(qobject_cast<QRadioButton*>(Find("rbtNone"))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(Find("rbtIsotropic"))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(Find("rbtAnisotropic"))->isChecked());

    // Placeholders are the boxes' own text, not a hint drawn over an empty box.
    for (QLineEdit* box : window_->findChildren<QLineEdit*>()) {
        EXPECT_TRUE(box->placeholderText().isEmpty()) << box->objectName().toStdString();
    }
}

TEST_F(WindowLayout, ButtonsHaveNoDefaultAndNoAccessKey) {
    for (QPushButton* button : window_->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A default button would be pressed by Return while the focus is in a text box, and an
        // ampersand in the caption would make a shortcut key.
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->text().contains(QLatin1Char('&')));
        // A click must move the focus to the button, because leaving an emptied box is what puts
        // its placeholder back before the button acts.
        EXPECT_TRUE(button->focusPolicy() & Qt::ClickFocus);
    }
}

TEST_F(WindowLayout, PictureIsASunkenWhiteSurfaceOf286Pixels) {
    auto* picture = qobject_cast<QFrame*>(Find("Picture1"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frameShape(), QFrame::Panel);
    EXPECT_EQ(picture->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(picture->lineWidth(), 2);
    // The frame takes 2 pixels on each side: 4350 / 15 = 290 outside leaves 286 inside, which is
    // 4290 / 15. The diagram is drawn in this inner area.
    EXPECT_EQ(picture->contentsRect(), QRect(2, 2, Px(4290), Px(4290)));
}

// Stacking order is the order of the window's children, lowest first.
TEST_F(WindowLayout, BandLiesBeneathAllAndLabelsBeneathTheOtherControls) {
    const QList<QWidget*> stack = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_EQ(stack.front()->objectName(), QStringLiteral("shpInput"));
    // These start values let the comparison hold if one of the two groups is empty. The loop
    // begins at 1 because the band at 0 has been checked already.
    qsizetype highestLabel = -1;
    qsizetype lowestOther = stack.size();
    for (qsizetype i = 1; i < stack.size(); ++i) {
        if (qobject_cast<QLabel*>(stack[i])) {
            highestLabel = std::max(highestLabel, i);
        } else {
            lowestOther = std::min(lowestOther, i);
        }
    }
    EXPECT_LT(highestLabel, lowestOther);
}

// The colours as painted: a pixel inside each control's corner shows its
// background, and its text has pixels close to its text colour (thin glyphs
// are smoothed).
void ExpectPainted(const QImage& image, const QWidget* widget,
                   const std::optional<QColor>& background,
                   const std::optional<QColor>& foreground) {
    // Takes the area inside any frame, moves it to window coordinates and cuts it to the image,
    // which the band needs because it runs past the right edge. One more pixel is taken off all
    // round to stay clear of the border.
    const QRect visible = widget->contentsRect()
                              .translated(widget->pos())
                              .intersected(image.rect())
                              .adjusted(1, 1, -1, -1);
    ASSERT_FALSE(visible.isEmpty());
    if (background) {
        EXPECT_EQ(image.pixelColor(visible.bottomRight()), *background);
    }
    // An empty control has no glyphs to find, which is why labels are given a caption before the
    // image is taken.
    if (!foreground || ShownText(widget).isEmpty()) return;
    bool textPainted = false;
    for (int y = visible.top(); y <= visible.bottom() && !textPainted; ++y) {
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds up the differences of the three channels. A smoothed pixel of 245, 245, 245 is
            // 30 away from white and counts, while navy is 701 and blue 573 away, so the
            // background cannot pass for white text. Red text on white is as clear, at 573.
            const int distance = std::abs(pixel.red() - foreground->red()) +
                                 std::abs(pixel.green() - foreground->green()) +
                                 std::abs(pixel.blue() - foreground->blue());
            if (distance <= 60) textPainted = true;
        }
    }
    EXPECT_TRUE(textPainted);
}

class WindowColours : public WindowLayout {
  protected:
    // Empty labels get a caption and hidden coloured controls are shown, so
    // that every colour of the table is on the image.
    QImage GrabWithEveryColourShown() {
        for (const ControlLayout& row : tarvik::WindowLayout()) {
            if (row.kind == ControlKind::Label && QString::fromUtf8(row.text).isEmpty()) {
                window_->setCaption(row.control, QStringLiteral("-1073241.824"));
            }
            const bool coloured =
                row.background != Background::Default || row.foreground != Foreground::Default;
            // Hidden controls without colours of their own stay hidden. This keeps the buffer
            // boxes that lie over each other off the image, and no colour is checked for them.
            if (coloured && row.has(look::kHidden)) window_->setVisible(row.control, true);
        }
        return window_->grab().toImage();
    }
};

TEST_F(WindowColours, EveryRowPaintsItsColours) {
    const QImage image = GrabWithEveryColourShown();
    // With equal sizes one image pixel is one window pixel, so widget positions can be used on the
    // image unchanged.
    ASSERT_EQ(image.size(), window_->size());
    for (const ControlLayout& row : tarvik::WindowLayout()) {
        const QString name = ControlName(row.control);
        SCOPED_TRACE(name.toStdString());
        QWidget* widget = Find(name);
        ASSERT_TRUE(widget);
        ExpectPainted(image, widget, BackgroundSeen(row), ForegroundSeen(row.foreground));
    }
    // The window shows navy where no control lies.
    EXPECT_EQ(image.pixelColor(Px(5500), Px(6000)), kNavy);
}

TEST_F(WindowColours, TypedControlsPaintTheirColours) {
    const QImage image = GrabWithEveryColourShown();
    for (const TypedControl& typed : kTypedControls) {
        SCOPED_TRACE(typed.name);
        QWidget* widget = Find(typed.name);
        ASSERT_TRUE(widget);
        ExpectPainted(image, widget, typed.background, typed.foreground);
    }
    // The middle of the picture: half of 4350 is 2175, which gives pixel 593, 425. It is white
    // because no diagram has been drawn yet.
    EXPECT_EQ(image.pixelColor(Px(6720 + 2175), Px(4200 + 2175)), kWhite);
}

}  // namespace
}  // namespace tarvik
