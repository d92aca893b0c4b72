#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <memory>
#include <optional>

#include "tests/support/qt_printers.h"
#include "tests/support/queued_dialogs.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

// Pixels at 96 DPI from twips.
int Px(int twips) { return qRound(twips / 15.0); }

const QColor kNavy(0, 0, 64);
const QColor kBlue(0, 0, 192);
const QColor kWhite(255, 255, 255);
const QColor kRed(192, 0, 0);

enum Look { Plain = 0, Heading = 1, Hidden = 2 };

struct ExpectedControl {
    const char* name;
    const char* kind;  // the widget class standing for the control's kind
    const char* text;
    int left, top, width, height;  // twips
    const char* toolTip;
    int looks;
    std::optional<QColor> background;  // painted background; nothing = not filled
    std::optional<QColor> foreground;  // text colour, where the window sets one
};

// The window's three tables, typed from the layout as a user sees it.
// clang-format off
const ExpectedControl kExpected[] = {
    {"shpInput", "QFrame", "", 0, 0, 11655, 3975, nullptr, Plain, kBlue, {}},
    {"lblSpatialExtent", "QLabel", "Spatial Extent", 240, 240, 1455, 255, nullptr, Heading, kBlue, kWhite},
    {"cmdImport", "QPushButton", "Import", 1800, 240, 1335, 375, "Import a spatial envelope", Plain, {}, {}},
    {"cmdAdd", "QPushButton", "Add", 4080, 240, 1335, 375, "Add another feature class", Plain, {}, {}},
    {"cmdWhyAdd", "QPushButton", "Why Add?", 4080, 720, 1335, 255, "When would I use the Add button?", Plain, {}, {}},
    {"lblor", "QLabel", "... or fill it in yourself:", 1320, 720, 2175, 255, nullptr, Heading, kBlue, kWhite},
    {"txtMaxY", "QLineEdit", "Maximum Y Value", 1680, 1080, 2175, 285, nullptr, Plain, {}, {}},
    {"txtMinX", "QLineEdit", "Minimum X Value", 120, 1560, 2175, 285, nullptr, Plain, {}, {}},
    {"txtMaxX", "QLineEdit", "Maximum X Value", 3360, 1560, 2175, 285, nullptr, Plain, {}, {}},
    {"txtMinY", "QLineEdit", "Minimum Y Value", 1680, 2040, 2175, 285, nullptr, Plain, {}, {}},
    {"cmbAccuracy", "QComboBox", "Accuracy Value", 1680, 2725, 2175, 315, nullptr, Plain, {}, {}},
    {"cmdAccuracy", "QPushButton", "Accuracy?", 4080, 2760, 1095, 255, "What is the accuracy value?", Plain, {}, {}},
    {"cmdFinestFit", "QPushButton", "Finest Fit", 5280, 2760, 1095, 255, "Use the finest accuracy that fits the extent", Plain, {}, {}},
    {"lblBuffer", "QLabel", "Buffer:", 6240, 240, 855, 255, nullptr, Heading, {}, kWhite},
    {"rbtNone", "QRadioButton", "None", 7320, 240, 1695, 195, nullptr, Plain, kBlue, kWhite},
    {"rbtIsotropic", "QRadioButton", "Isotropic", 7320, 480, 1695, 195, nullptr, Plain, kBlue, kWhite},
    {"rbtAnisotropic", "QRadioButton", "Anisotropic", 7320, 720, 1695, 195, nullptr, Plain, kBlue, kWhite},
    {"txtNBuffer", "QLineEdit", "Buffer extent to the North", 7680, 1080, 2175, 285, nullptr, Hidden, {}, {}},
    {"txtWBuffer", "QLineEdit", "Buffer extent to the West", 6120, 1560, 2175, 285, nullptr, Hidden, {}, {}},
    {"txtIBuffer", "QLineEdit", "Buffer extent in distance units", 7680, 1560, 2175, 285, nullptr, Hidden, {}, {}},
    {"txtEBuffer", "QLineEdit", "Buffer extent to the East", 9360, 1560, 2175, 285, nullptr, Hidden, {}, {}},
    {"txtSBuffer", "QLineEdit", "Buffer extent to the South", 7680, 2040, 2175, 285, nullptr, Hidden, {}, {}},
    {"cmdApply", "QPushButton", "Apply", 5160, 3360, 1215, 375, "Calculate the Domain extent and precision", Plain, {}, {}},
    {"lblInput", "QLabel", "Input", 120, 3600, 855, 255, nullptr, Heading, {}, kWhite},
    {"lblWarning", "QLabel", "", 2880, 3840, 8655, 255, nullptr, Heading | Hidden, kWhite, kRed},
    {"lblOutput", "QLabel", "Output", 120, 4080, 855, 255, nullptr, Heading, {}, kWhite},
    {"lblMaxY", "QLabel", "Max Y", 2040, 4320, 735, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMaxYDomain", "QLabel", "", 2040, 4800, 2775, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMinX", "QLabel", "Min X", 240, 5280, 735, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMinXDomain", "QLabel", "", 240, 5760, 2775, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMaxX", "QLabel", "Max X", 3720, 5280, 735, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMaxXDomain", "QLabel", "", 3720, 5760, 2775, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMinY", "QLabel", "Min Y", 2040, 6240, 735, 255, nullptr, Heading, kNavy, kWhite},
    {"lblMinYDomain", "QLabel", "", 2040, 6720, 2775, 255, nullptr, Heading, kNavy, kWhite},
    {"lblPrec", "QLabel", "Precision", 240, 7200, 1095, 255, nullptr, Heading, kNavy, kWhite},
    {"lblPrecision", "QLabel", "", 240, 7680, 2655, 255, nullptr, Heading, kNavy, kWhite},
    {"Picture1", "tarvik::PictureBox", "", 6720, 4200, 4350, 4350, nullptr, Plain, kWhite, {}},
    {"lbly", "QLabel", "2^31", 6240, 4200, 375, 255, nullptr, Plain, kNavy, kWhite},
    {"lblx", "QLabel", "2^31", 11040, 8520, 375, 255, nullptr, Plain, kNavy, kWhite},
    {"lblzz", "QLabel", "2^0,2^0", 6120, 8520, 615, 255, nullptr, Plain, kNavy, kWhite},
    {"cmdClearAll", "QPushButton", "Clear All", 600, 8280, 1215, 375, "Clear Results", Plain, {}, {}},
    {"cmdSave", "QPushButton", "Save", 2160, 8280, 1215, 375, "Append this analysis into a text file", Plain, {}, {}},
    {"cmdExit", "QPushButton", "Exit", 3720, 8280, 1215, 375, "Quit the Program", Plain, {}, {}},
};
// clang-format on

class WindowLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTarvik>(std::make_unique<QueuedDialogs>(queues_));
        window_->Form_Load();
    }

    QWidget* Find(const char* name) const {
        return window_->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }

    QueuedDialogs::Queues queues_;
    std::unique_ptr<FrmTarvik> window_;
};

QString ShownText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* textBox = qobject_cast<QLineEdit*>(widget)) return textBox->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    return QString();
}

TEST_F(WindowLayout, WindowHasItsCaptionAndClientSize) {
    EXPECT_EQ(window_->objectName(), QStringLiteral("frmTarvik"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tarvik"));
    EXPECT_EQ(window_->size(), QSize(Px(11625), Px(9045)));
    EXPECT_EQ(window_->size(), QSize(775, 603));
    EXPECT_EQ(window_->palette().color(QPalette::Window), kNavy);
    EXPECT_FALSE(window_->layout());
}

TEST_F(WindowLayout, EveryControlHasItsKindPlaceTextAndStartState) {
    ASSERT_EQ(window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
              std::size(kExpected));
    const QFont ordinary = window_->font();
    for (const ExpectedControl& row : kExpected) {
        SCOPED_TRACE(row.name);
        QWidget* widget = Find(row.name);
        ASSERT_TRUE(widget);
        EXPECT_STREQ(widget->metaObject()->className(), row.kind);
        EXPECT_EQ(widget->geometry(),
                  QRect(Px(row.left), Px(row.top), Px(row.width), Px(row.height)));
        EXPECT_EQ(ShownText(widget), QString::fromUtf8(row.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.toolTip ? row.toolTip : ""));
        EXPECT_EQ(widget->isHidden(), (row.looks & Hidden) != 0);
        EXPECT_TRUE(widget->isEnabled());
        if (row.looks & Heading) {
            EXPECT_TRUE(widget->font().bold());
            EXPECT_EQ(widget->font().pointSizeF(), 9.75);
        } else {
            EXPECT_EQ(widget->font(), ordinary);
        }
    }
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
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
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
    EXPECT_EQ(picture->contentsRect(), QRect(2, 2, Px(4290), Px(4290)));
}

// Stacking order is the order of the window's children, lowest first.
TEST_F(WindowLayout, BandLiesBeneathAllAndLabelsBeneathTheOtherControls) {
    const QList<QWidget*> stack = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_EQ(stack.front()->objectName(), QStringLiteral("shpInput"));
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

// The colours as painted: a corner pixel of each control shows its
// background (or, for a transparent label, what lies beneath), and its text
// has pixels close to its text colour (thin glyphs are smoothed).
TEST_F(WindowLayout, ControlsPaintTheirColours) {
    window_->setCaption(Control::lblWarning, QStringLiteral("Warning"));
    window_->setVisible(Control::lblWarning, true);
    window_->setCaption(Control::lblMinXDomain, QStringLiteral("-1073241.824"));
    const QImage image = window_->grab().toImage();
    ASSERT_EQ(image.size(), window_->size());

    const auto expectedBeneath = [](const ExpectedControl& row) {
        return row.top + row.height <= 3975 ? kBlue : kNavy;
    };
    for (const ExpectedControl& row : kExpected) {
        const bool isLabel = QByteArray(row.kind) == "QLabel";
        if (!row.background && !isLabel) continue;
        SCOPED_TRACE(row.name);
        const QRect area(Px(row.left), Px(row.top), Px(row.width), Px(row.height));
        const QRect visible = area.intersected(image.rect()).adjusted(1, 1, -1, -1);
        if (QByteArray(row.name) != "Picture1") {
            const QColor corner = image.pixelColor(visible.bottomRight());
            EXPECT_EQ(corner, row.background.value_or(expectedBeneath(row)));
        }
        if (row.foreground && !ShownText(Find(row.name)).isEmpty()) {
            bool textPainted = false;
            for (int y = visible.top(); y <= visible.bottom() && !textPainted; ++y) {
                for (int x = visible.left(); x <= visible.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    const int distance = std::abs(pixel.red() - row.foreground->red()) +
                                         std::abs(pixel.green() - row.foreground->green()) +
                                         std::abs(pixel.blue() - row.foreground->blue());
                    if (distance <= 60) textPainted = true;
                }
            }
            EXPECT_TRUE(textPainted);
        }
    }
    // The window shows navy where no control lies, and the picture is white.
    EXPECT_EQ(image.pixelColor(Px(5500), Px(6000)), kNavy);
    EXPECT_EQ(image.pixelColor(Px(6720 + 2175), Px(4200 + 2175)), kWhite);
}

}  // namespace
}  // namespace tarvik
