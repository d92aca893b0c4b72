#pragma once

#include <optional>

#include "analysis/controls.h"

namespace tarvik {

// What a screen reader says about a control whose caption does not tell it.
// A null name keeps the widget's own (a button's or option's caption, a
// label's text); value labels keep theirs, so that the value is what is read.
struct AccessibleTexts {
    Control control;
    const char* name;         // UTF-8, or nullptr
    const char* description;  // UTF-8, or nullptr
};

std::optional<AccessibleTexts> AccessibleTextsOf(Control control);

}  // namespace tarvik
