#pragma once

#include "analysis/controls.h"

class QWidget;

namespace tarvik {

// Gives the control what a screen reader says about it where its caption
// does not tell it. Buttons and option buttons keep their captions as names,
// labels their text, so that a value label reads out its value. An input
// is described as empty while it shows its placeholder.
void ApplyAccessibleTexts(QWidget* widget, Control control);

// Names a combo box by its accessible name, its text as its value. Takes
// effect for boxes made afterwards.
void InstallAccessibleFactory();

}  // namespace tarvik
