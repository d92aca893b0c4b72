#pragma once

#include <span>

#include "analysis/controls.h"
#include "analysis/window_units.h"

namespace tarvik {

// Positions and sizes are in twips (analysis/window_units.h).

enum class ControlKind { FilledRectangle, Label, Button, TextBox, ComboBox, OptionButton, Picture };

// Default leaves the widget's own palette alone.
enum class Background { Default, Navy, Blue, White, Transparent };
enum class Foreground { Default, White, Red };

inline constexpr int kNoTabStop = -1;

namespace look {
inline constexpr unsigned kPlain = 0;
inline constexpr unsigned kHeading = 1;   // bold heading font
inline constexpr unsigned kHidden = 2;    // hidden at start
inline constexpr unsigned kCentred = 4;   // text centred
inline constexpr unsigned kSelected = 8;  // option button selected at start
inline constexpr unsigned kWrapped = 16;  // label text wraps at word breaks
}  // namespace look

struct ControlLayout {
    Control control;
    ControlKind kind;
    const char* text;  // caption or initial text, UTF-8
    int left;
    int top;
    int width;
    int height;
    int tabIndex;  // place in the tab order, ties in table order; labels have one but never take
                   // the focus
    const char* toolTip;  // buttons only, else nullptr
    Background background;
    Foreground foreground;
    unsigned looks;  // look:: flags

    bool has(unsigned flag) const { return (looks & flag) != 0; }
};

// Every control of the window, in the order of the window's tables.
std::span<const ControlLayout> WindowLayout();

}  // namespace tarvik
