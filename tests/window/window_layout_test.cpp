/*
 * Checks a freshly loaded window against a table of expected controls typed by hand. The fixture
 * builds a new window for each test, and table rows are matched to its direct children by object
 * name, so a change made in one test cannot reach another. Properties such as class, geometry,
 * text and font are compared first; separate tests cover clipping, overlap, stacking and start
 * state. A derived fixture then renders the window to an image and compares painted pixels with
 * the colours in the same table. A control added, moved or renamed on the window needs the same
 * change in its row.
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
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "tests/support/qt_printers.h"
#include "tests/support/queued_dialogs.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

// Pixels at 96 DPI from twips.
int Px(int twips) { return qRound(twips / 15.0); }

// Navy is the window itself and blue the input band on it. A transparent label is expected to show
// whichever lies beneath, so a label moved across the band's lower edge needs a different
// background in its row.
const QColor kNavy(0, 0, 64);
const QColor kBlue(0, 0, 192);
const QColor kWhite(255, 255, 255);
const QColor kRed(192, 0, 0);

// Every control as a user meets it on the window, typed from the window's
// design, not taken from the table that builds it: class, text, place and
// size in twips, tooltip, hidden at start, heading font, and the colours seen
// behind it and in its text (nothing: the widget's own palette). A
// transparent label shows what it lies on.
struct ShownControl {
    // Object name and lookup key. It must be unique in the table, because Find returns a single
    // match and a second row of the same name would check the same widget again.
    const char* name;
    // Compared with the exact meta-object class name, namespace included, so a base class name
    // does not match. TakesTheFocus also decides by this string.
    const char* widgetClass;
    const char* text;
    // Each value is converted by Px on its own, so position and size round separately: a top of
    // 2725 twips is 181.67 and becomes 182 pixels.
    int left, top, width, height;  // twips
    const char* toolTip;
    // The widget's own hidden flag, not whether it can be seen on screen.
    bool hidden;
    bool heading;
    // Both colours are read only by the painting test; an empty one skips that check for the row.
    std::optional<QColor> background;
    std::optional<QColor> foreground;
};

// clang-format off
const ShownControl kControls[] = {
    // The input band.
    {"shpInput", "QFrame", "", 0, 0, 11655, 3975, "", false, false, kBlue, {}},
    {"lblSpatialExtent", "QLabel", "Spatial Extent", 240, 240, 1455, 255, "", false, true, kBlue, kWhite},
    {"cmdImport", "QPushButton", "Import", 1800, 240, 1335, 375, "Import a spatial envelope", false, false, {}, {}},
    {"cmdAdd", "QPushButton", "Add", 4080, 240, 1335, 375, "Add another feature class", false, false, {}, {}},
    {"cmdWhyAdd", "QPushButton", "Why Add?", 4080, 720, 1335, 255, "When would I use the Add button?", false, false, {}, {}},
    {"lblor", "QLabel", "... or fill it in yourself:", 1320, 720, 2175, 255, "", false, true, kBlue, kWhite},
    {"txtMaxY", "QLineEdit", "Maximum Y Value", 1680, 1080, 2175, 285, "", false, false, {}, {}},
    {"txtMinX", "QLineEdit", "Minimum X Value", 120, 1560, 2175, 285, "", false, false, {}, {}},
    {"txtMaxX", "QLineEdit", "Maximum X Value", 3360, 1560, 2175, 285, "", false, false, {}, {}},
    {"txtMinY", "QLineEdit", "Minimum Y Value", 1680, 2040, 2175, 285, "", false, false, {}, {}},
    {"cmbAccuracy", "QComboBox", "Accuracy Value", 1680, 2725, 2175, 315, "", false, false, {}, {}},
    {"cmdAccuracy", "QPushButton", "Accuracy?", 4080, 2760, 1095, 255, "What is the accuracy value?", false, false, {}, {}},
    {"cmdFinestFit", "QPushButton", "Finest Fit", 5280, 2760, 1095, 255, "Use the finest accuracy that fits the extent", false, false, {}, {}},
    {"cmdCoordinateSystem", "QPushButton", "System...", 5280, 3045, 1095, 255, "Choose the coordinate system the domain is planned in", false, false, {}, {}},
    {"cmdCheckData", "QPushButton", "Check Data", 4080, 3045, 1095, 255, "Check what storing every feature on the grid does to it", false, false, {}, {}},
    {"cmdUseGrid", "QPushButton", "Use Grid...", 4080, 3330, 1035, 255, "Use the grid of an existing feature class", false, false, {}, {}},
    {"lblBuffer", "QLabel", "Buffer:", 6240, 240, 855, 255, "", false, true, kBlue, kWhite},
    {"rbtNone", "QRadioButton", "None", 7320, 240, 1695, 195, "", false, false, kBlue, kWhite},
    {"rbtIsotropic", "QRadioButton", "Isotropic", 7320, 480, 1695, 195, "", false, false, kBlue, kWhite},
    {"rbtAnisotropic", "QRadioButton", "Anisotropic", 7320, 720, 1695, 195, "", false, false, kBlue, kWhite},
    {"txtNBuffer", "QLineEdit", "Buffer extent to the North", 7680, 1080, 2175, 285, "", true, false, {}, {}},
    {"txtWBuffer", "QLineEdit", "Buffer extent to the West", 6120, 1560, 2175, 285, "", true, false, {}, {}},
    {"txtIBuffer", "QLineEdit", "Buffer extent in distance units", 7680, 1560, 2175, 285, "", true, false, {}, {}},
    {"txtEBuffer", "QLineEdit", "Buffer extent to the East", 9360, 1560, 2175, 285, "", true, false, {}, {}},
    {"txtSBuffer", "QLineEdit", "Buffer extent to the South", 7680, 2040, 2175, 285, "", true, false, {}, {}},
    {"lblCoordinateSystem", "QLabel", "", 6480, 2760, 5040, 1035, "", false, false, kBlue, kWhite},
    {"cmdApply", "QPushButton", "Apply", 5160, 3360, 1215, 375, "Calculate the Domain extent and precision", false, false, {}, {}},
    {"lblInput", "QLabel", "Input", 120, 3600, 855, 255, "", false, true, kBlue, kWhite},
    {"lblWarning", "QLabel", "", 2880, 3840, 8655, 255, "", true, true, kWhite, kRed},
    // The output area on the navy.
    {"lblOutput", "QLabel", "Output", 120, 4080, 855, 255, "", false, true, kNavy, kWhite},
    {"lblMaxY", "QLabel", "Max Y", 2040, 4320, 735, 255, "", false, true, kNavy, kWhite},
    {"lblMaxYDomain", "QLabel", "", 2040, 4800, 2775, 255, "", false, true, kNavy, kWhite},
    {"lblMinX", "QLabel", "Min X", 240, 5280, 735, 255, "", false, true, kNavy, kWhite},
    {"lblMinXDomain", "QLabel", "", 240, 5760, 2775, 255, "", false, true, kNavy, kWhite},
    {"lblMaxX", "QLabel", "Max X", 3720, 5280, 735, 255, "", false, true, kNavy, kWhite},
    {"lblMaxXDomain", "QLabel", "", 3720, 5760, 2775, 255, "", false, true, kNavy, kWhite},
    {"lblMinY", "QLabel", "Min Y", 2040, 6240, 735, 255, "", false, true, kNavy, kWhite},
    {"lblMinYDomain", "QLabel", "", 2040, 6720, 2775, 255, "", false, true, kNavy, kWhite},
    {"lblPrec", "QLabel", "Precision", 240, 7200, 1095, 255, "", false, true, kNavy, kWhite},
    {"lblPrecision", "QLabel", "", 240, 7680, 2655, 255, "", false, true, kNavy, kWhite},
    {"lblStale", "QLabel", "", 240, 7965, 5760, 255, "", true, false, kNavy, kWhite},
    {"lblCheck", "QLabel", "", 3120, 7200, 3480, 735, "", true, false, kNavy, kWhite},
    {"Picture1", "tarvik::PictureBox", "", 6720, 4200, 4350, 4350, "", false, false, kWhite, {}},
    {"lbly", "QLabel", "2^31", 6240, 4200, 375, 255, "", false, false, kNavy, kWhite},
    {"lblx", "QLabel", "2^31", 11040, 8520, 375, 255, "", false, false, kNavy, kWhite},
    {"lblzz", "QLabel", "2^0,2^0", 6120, 8520, 615, 255, "", false, false, kNavy, kWhite},
    // The button row.
    {"cmdClearAll", "QPushButton", "Clear All", 600, 8280, 1215, 375, "Clear Results", false, false, {}, {}},
    {"cmdSave", "QPushButton", "Save", 2160, 8280, 1215, 375, "Append this analysis into a text file", false, false, {}, {}},
    {"cmdExit", "QPushButton", "Exit", 3720, 8280, 1215, 375, "Quit the Program", false, false, {}, {}},
};
// clang-format on

bool TakesTheFocus(const ShownControl& row) {
    // Wrapped in QByteArray so that != compares the characters; two plain char pointers would
    // compare addresses. Picture1 is neither class, so it counts as taking the focus.
    const QByteArray widgetClass(row.widgetClass);
    return widgetClass != "QLabel" && widgetClass != "QFrame";
}

// Owns one loaded window per test, with its dialogs supplied by QueuedDialogs in place of ones a
// user would have to answer.
class WindowLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTarvik>(std::make_unique<QueuedDialogs>(queues_));
        // The window is loaded by an explicit call here, so the tests see the state after
        // Form_Load and not just after construction.
        window_->Form_Load();
    }

    // Searches direct children only, so that a widget's inner parts, such as the line edit inside
    // the editable combo box, are not found. Gives null when no child has the name.
    QWidget* Find(const QString& name) const {
        return window_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    }
    QWidget* Find(const char* name) const { return Find(QString::fromLatin1(name)); }

    // Declared before window_ so that it is destroyed after it: members go in reverse order, and
    // the window owns dialogs that were made from these queues.
    QueuedDialogs::Queues queues_;
    std::unique_ptr<FrmTarvik> window_;
};

// The text a user would read, whatever the widget's class calls it. The QAbstractButton branch
// covers push and radio buttons alike; the band and the picture fall through to an empty string,
// which is what their rows hold.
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
    // The same size in plain pixels, 11625 / 15 = 775 and 9045 / 15 = 603, so that an error in Px
    // cannot cancel out on both sides.
    EXPECT_EQ(window_->size(), QSize(775, 603));
    EXPECT_EQ(window_->palette().color(QPalette::Window), kNavy);
    // Controls are placed by fixed coordinates; a layout would move and resize them.
    EXPECT_FALSE(window_->layout());
}

TEST_F(WindowLayout, EveryControlHasItsClassPlaceTextAndFont) {
    // The loop below walks the table and would not notice a control that has no row. Equal counts,
    // together with distinct names that are all found, make the match one to one.
    ASSERT_EQ(window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
              std::size(kControls));
    const QFont ordinary = window_->font();
    for (const ShownControl& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* widget = Find(row.name);
        ASSERT_TRUE(widget);
        EXPECT_STREQ(widget->metaObject()->className(), row.widgetClass);
        EXPECT_EQ(widget->geometry(),
                  QRect(Px(row.left), Px(row.top), Px(row.width), Px(row.height)));
        EXPECT_EQ(ShownText(widget), QString::fromUtf8(row.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.toolTip));
        // isHidden reads the widget's own flag. isVisible would be false for every child as long
        // as the window itself is not shown.
        EXPECT_EQ(widget->isHidden(), row.hidden);
        // Check Data waits for an Apply on data.
        EXPECT_EQ(widget->isEnabled(), std::string_view(row.name) != "cmdCheckData");
        // 9.75 points is 13 pixels at 96 DPI. The value is exact in binary, so comparing for
        // equality is sound.
        if (row.heading) {
            EXPECT_TRUE(widget->font().bold());
            EXPECT_EQ(widget->font().pointSizeF(), 9.75);
        } else {
            EXPECT_EQ(widget->font(), ordinary);
        }
        // Only the warning is centred on its line.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // The mask drops the vertical flags, which would otherwise spoil the comparison. The
            // check works both ways: the warning must be centred and no other label may be.
            EXPECT_EQ((label->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter,
                      widget->objectName() == QStringLiteral("lblWarning"));
        }
    }
}

// The band runs past the window's right edge, where the window cuts it off;
// every other control is whole on the window.
TEST_F(WindowLayout, ControlsLieInsideTheWindow) {
    const QRect client = window_->rect();
    for (QWidget* widget : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(widget->objectName().toStdString());
        if (widget->objectName() == QStringLiteral("shpInput")) {
            // The band is 11655 / 15 = 777 pixels wide on a 775 pixel window, so its visible part
            // must equal the full client width.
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
    // Allows a pair only if one is the isotropic box and the other the west or east one, in either
    // order, since the pairs come in child order. With no isotropic box in the pair, other stays
    // empty and matches neither name.
    const auto mayOverlap = [](const QString& a, const QString& b) {
        const QString isotropic = QStringLiteral("txtIBuffer");
        const QString other = a == isotropic ? b : b == isotropic ? a : QString();
        return other == QStringLiteral("txtWBuffer") || other == QStringLiteral("txtEBuffer");
    };
    QList<QWidget*> focusable;
    // Gathers by the real focus policy, not by the table. The count is then compared with the
    // table, since a control missing from this list would escape the overlap check unnoticed.
    for (QWidget* widget : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->focusPolicy() != Qt::NoFocus) focusable << widget;
    }
    // Labels and the band take no focus; every other control does.
    ASSERT_EQ(focusable.size(), std::ranges::count_if(kControls, TakesTheFocus));
    int overlaps = 0;
    for (qsizetype i = 0; i < focusable.size(); ++i) {
        for (qsizetype j = i + 1; j < focusable.size(); ++j) {
            const QString a = focusable[i]->objectName();
            const QString b = focusable[j]->objectName();
            // Geometry is compared whether or not a widget is hidden, so the buffer boxes that
            // start hidden are covered too.
            if (!focusable[i]->geometry().intersects(focusable[j]->geometry())) continue;
            ++overlaps;
            EXPECT_TRUE(mayOverlap(a, b)) << a.toStdString() << " overlaps " << b.toStdString();
        }
    }
    // Horizontally the west box covers pixels 408 to 552, the isotropic one 512 to 656 and the
    // east one 624 to 768, all on the same rows. West and east each meet the isotropic box but not
    // each other, which gives two. An exact count also fails if a permitted overlap disappears.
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
    // No item is chosen, yet the combo box shows a text. That is possible only because it is
    // editable: currentText then returns what its line edit holds, while a fixed list at index -1
    // would give an empty string.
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
        // Qt turns autoDefault on for push buttons placed in a QDialog, and Enter could then press
        // one of them.
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
        // Qt reads an ampersand in a button's text as the mark of a shortcut key.
        EXPECT_FALSE(button->text().contains(QLatin1Char('&')));
        EXPECT_TRUE(button->focusPolicy() & Qt::ClickFocus);
    }
}

TEST_F(WindowLayout, PictureIsASunkenWhiteSurfaceOf286Pixels) {
    auto* picture = qobject_cast<QFrame*>(Find("Picture1"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frameShape(), QFrame::Panel);
    EXPECT_EQ(picture->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(picture->lineWidth(), 2);
    // The picture is 4350 / 15 = 290 pixels each way; the 2 pixel frame on both sides leaves 4290
    // / 15 = 286 for drawing.
    EXPECT_EQ(picture->contentsRect(), QRect(2, 2, Px(4290), Px(4290)));
}

// Stacking order is the order of the window's children, lowest first.
TEST_F(WindowLayout, BandLiesBeneathAllAndLabelsBeneathTheOtherControls) {
    const QList<QWidget*> stack = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_EQ(stack.front()->objectName(), QStringLiteral("shpInput"));
    // Both start values lie outside the valid indexes, so the first label and the first other
    // control replace them. With the 22 labels of the table at 1 to 22, the lowest other control
    // is at 23 and the comparison holds. The loop starts at 1 because the band at 0 is neither.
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
    // The contents rectangle leaves out a frame such as the picture's. It is moved to window
    // coordinates, cut to the image because the band runs past it, and shrunk by one pixel to stay
    // off the edges.
    const QRect visible = widget->contentsRect()
                              .translated(widget->pos())
                              .intersected(image.rect())
                              .adjusted(1, 1, -1, -1);
    // A failed ASSERT leaves only this function, so the caller goes on to the next row.
    ASSERT_FALSE(visible.isEmpty());
    if (background) {
        EXPECT_EQ(image.pixelColor(visible.bottomRight()), *background);
    }
    // A widget without text has no glyphs to look for, so only its background is checked.
    if (!foreground || ShownText(widget).isEmpty()) return;
    bool textPainted = false;
    for (int y = visible.top(); y <= visible.bottom() && !textPainted; ++y) {
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Sum of the three channel differences, from 0 to 765. The limit of 60 admits smoothed
            // glyph pixels but not the background: white text against the blue band differs by 255
            // + 255 + 63 = 573, so a label that paints no text fails.
            const int distance = std::abs(pixel.red() - foreground->red()) +
                                 std::abs(pixel.green() - foreground->green()) +
                                 std::abs(pixel.blue() - foreground->blue());
            if (distance <= 60) textPainted = true;
        }
    }
    EXPECT_TRUE(textPainted);
}

// Kept apart from the plain layout tests because its helper alters captions and visibility before
// the grab.
class WindowColours : public WindowLayout {
  protected:
    // Empty labels get a caption and hidden coloured controls are shown, so
    // that every colour of the table is on the image.
    QImage GrabWithEveryColourShown() {
        for (const ShownControl& row : kControls) {
            QWidget* widget = Find(row.name);
            auto* label = qobject_cast<QLabel*>(widget);
            if (label && label->text().isEmpty()) label->setText(QStringLiteral("-1073241.824"));
            // Only hidden rows that expect a colour are shown. The buffer boxes expect none and
            // stay hidden; shown together, they would cover one another.
            if (row.hidden && (row.background || row.foreground)) widget->show();
        }
        return window_->grab().toImage();
    }
};

TEST_F(WindowColours, EveryControlPaintsItsColours) {
    const QImage image = GrabWithEveryColourShown();
    // Widget coordinates are used directly as image pixels below, which holds only at a device
    // pixel ratio of 1. At a ratio of 2 the grab would be 1550 by 1206.
    ASSERT_EQ(image.size(), window_->size());
    for (const ShownControl& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* widget = Find(row.name);
        ASSERT_TRUE(widget);
        ExpectPainted(image, widget, row.background, row.foreground);
    }
    // The window shows navy where no control lies, the diagram white in its
    // middle.
    EXPECT_EQ(image.pixelColor(Px(5500), Px(6000)), kNavy);
    EXPECT_EQ(image.pixelColor(Px(6720 + 2175), Px(4200 + 2175)), kWhite);
}

}  // namespace
}  // namespace tarvik
