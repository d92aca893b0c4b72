#include "control_palettes.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace tarvik {
namespace {

const QColor kNavy(0, 0, 64);
const QColor kBlue(0, 0, 192);
const QColor kWhite(255, 255, 255);
const QColor kRed(192, 0, 0);
// A light grey for buttons and frames; Qt derives bevels, white boxes, black
// text and the disabled colours from it.
const QColor kControlGrey(239, 239, 239);

std::optional<QColor> BackgroundColour(Background background) {
    switch (background) {
        case Background::Navy:
            return kNavy;
        case Background::Blue:
            return kBlue;
        case Background::White:
            return kWhite;
        case Background::Default:
        case Background::Transparent:
            break;
    }
    return std::nullopt;
}

std::optional<QColor> ForegroundColour(Foreground foreground) {
    switch (foreground) {
        case Foreground::White:
            return kWhite;
        case Foreground::Red:
            return kRed;
        case Foreground::Default:
            break;
    }
    return std::nullopt;
}

}  // namespace

QPalette WindowPalette() {
    QPalette palette(kControlGrey, kNavy);
    palette.setColor(QPalette::WindowText, kWhite);
    return palette;
}

// Buttons paint with the button roles, labels with the window roles; each
// control gets its colours in the roles it paints with.
void ApplyColours(QWidget* widget, Background background, Foreground foreground) {
    QPalette palette(kControlGrey, kControlGrey);
    if (const auto colour = BackgroundColour(background)) {
        palette.setColor(QPalette::Window, *colour);
        palette.setColor(widget->backgroundRole(), *colour);
    }
    if (const auto colour = ForegroundColour(foreground)) {
        palette.setColor(QPalette::WindowText, *colour);
        palette.setColor(widget->foregroundRole(), *colour);
    }
    // The style draws the focus ring in the highlight colour, dark blue by
    // default, which vanishes on the band and the navy: there it takes the
    // control's own light text colour.
    if (background == Background::Blue || background == Background::Navy) {
        if (const auto colour = ForegroundColour(foreground)) {
            palette.setColor(QPalette::Highlight, *colour);
            palette.setColor(QPalette::HighlightedText, *BackgroundColour(background));
        }
    }
    widget->setPalette(palette);
    if (background != Background::Default) {
        widget->setAutoFillBackground(background != Background::Transparent);
    }
}

}  // namespace tarvik
