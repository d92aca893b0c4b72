/*
 * Renders the real window under a light and a dark application palette and reads its pixels back,
 * to check that the sampled controls keep their own colours whatever the desktop uses. A test sets
 * a palette, builds and loads a fresh window and grabs it as an image. The area inside a control
 * is then reduced to a background and a text colour, which are held against a table of expected
 * colours and a minimum contrast. The palette belongs to the whole application, so the fixture
 * puts back the one it found after the window is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <map>
#include <memory>
#include <optional>

#include "tests/support/queued_dialogs.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

// Relative luminance and contrast ratio as WCAG 2 defines them.
double Luminance(QColor colour) {
    // redF() and its siblings give 0 to 1, the range this curve expects, so black comes out as 0
    // and white as 1.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double Contrast(QColor a, QColor b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21, and
    // two equal colours give 1.
    return (lighter + 0.05) / (darker + 0.05);
}

// The commonest colour inside a control is its background; the pixel that
// stands out from it most is its text.
struct SeenColours {
    QColor background;
    QColor text;
};

SeenColours ColoursInside(const QImage& image, QRect area) {
    std::map<QRgb, int> counts;
    area = area.adjusted(3, 3, -3, -3);  // past the frame
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [rgb, count] : counts) {
        if (count > most) background = rgb, most = count;
    }
    // Starting from the background itself (contrast 1) means that a control of one flat colour
    // reports equal colours, which then fail the contrast check.
    QColor text = QColor::fromRgb(background);
    for (const auto& [rgb, count] : counts) {
        if (Contrast(QColor::fromRgb(rgb), QColor::fromRgb(background)) >
            Contrast(text, QColor::fromRgb(background))) {
            text = QColor::fromRgb(rgb);
        }
    }
    return {QColor::fromRgb(background), text};
}

QPalette DarkDesktopPalette() {
    QPalette palette(QColor(53, 53, 53), QColor(53, 53, 53));
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return palette;
}

QPalette LightDesktopPalette() { return QPalette(QColor(239, 239, 239), QColor(239, 239, 239)); }

struct Case {
    const char* name;
    Control control;
    std::optional<QColor> background;  // nothing: any light colour
    bool darkText;
};

// clang-format off
const Case kCases[] = {
    {"extent box: black on white", Control::txtMinX, QColor(255, 255, 255), true},
    {"accuracy box: black on white", Control::cmbAccuracy, QColor(255, 255, 255), true},
    {"option button: white on blue", Control::rbtNone, QColor(0, 0, 192), false},
    {"band label: white on blue", Control::lblSpatialExtent, QColor(0, 0, 192), false},
    {"button on the band: dark on light", Control::cmdImport, std::nullopt, true},
    {"button on navy: dark on light", Control::cmdExit, std::nullopt, true},
};
// clang-format on

class DesktopPalette : public ::testing::Test {
  protected:
    // The window goes first, so it is no longer there to react when the palette changes back.
    void TearDown() override {
        window_.reset();
        QApplication::setPalette(saved_);
    }

    // The palette is set before the window exists, so construction and Form_Load both run under
    // it. A second call in the same test replaces the earlier window.
    QImage ShowWindowUnder(const QPalette& desktop) {
        QApplication::setPalette(desktop);
        window_ = std::make_unique<FrmTarvik>(std::make_unique<QueuedDialogs>(queues_));
        window_->Form_Load();
        return window_->grab().toImage();
    }

    void ExpectReadable(const QImage& image) {
        for (const Case& row : kCases) {
            SCOPED_TRACE(row.name);
            // geometry() is relative to the control's parent, so it matches the grabbed image only
            // for a control placed directly in the window.
            const SeenColours seen = ColoursInside(image, window_->widget(row.control)->geometry());
            if (row.background) {
                EXPECT_EQ(seen.background, *row.background) << seen.background.name().toStdString();
            } else {
                // A grey of 239 has a luminance of about 0.86 and the dark palette's 53 about
                // 0.04, so 0.6 tells a light button from a dark one.
                EXPECT_GT(Luminance(seen.background), 0.6) << seen.background.name().toStdString();
            }
            // Contrast is the same both ways round, so this check is what tells dark on light from
            // light on dark.
            EXPECT_EQ(Luminance(seen.text) < Luminance(seen.background), row.darkText)
                << seen.text.name().toStdString();
            EXPECT_GE(Contrast(seen.text, seen.background), 7.0)
                << seen.text.name().toStdString() << " on " << seen.background.name().toStdString();
        }
    }

    QPalette saved_ = QApplication::palette();
    QueuedDialogs::Queues queues_;
    std::unique_ptr<FrmTarvik> window_;
};

TEST_F(DesktopPalette, ControlsAreReadableUnderALightPalette) {
    ExpectReadable(ShowWindowUnder(LightDesktopPalette()));
}

TEST_F(DesktopPalette, ControlsKeepTheirColoursUnderADarkPalette) {
    ExpectReadable(ShowWindowUnder(DarkDesktopPalette()));
}

TEST_F(DesktopPalette, DarkAndLightPalettesGiveTheSameBoxes) {
    const QImage light = ShowWindowUnder(LightDesktopPalette());
    // Read while the light window still exists, because the next ShowWindowUnder destroys it.
    const QRect box = window_->widget(Control::txtMinX)->geometry();
    const QImage dark = ShowWindowUnder(DarkDesktopPalette());
    EXPECT_EQ(dark.copy(box), light.copy(box));
}

}  // namespace
}  // namespace tarvik
