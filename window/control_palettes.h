#pragma once

#include <QPalette>

#include "control_layout.h"

class QWidget;

namespace tarvik {

// The navy window with white text.
QPalette WindowPalette();

// Gives a control the whole palette it paints with: light boxes and buttons
// with dark text whatever the desktop's theme, since a dark theme's boxes
// would be dark on the blue band, and the layout's colours on top.
void ApplyColours(QWidget* widget, Background background, Foreground foreground);

}  // namespace tarvik
