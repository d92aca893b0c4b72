#pragma once

#include <QString>

#include "analysis/controls.h"

namespace tarvik::testing {

// A message box as the window asked for it.
struct ShownMessage {
    QString text;
    QString title;
    MessageButtons buttons;
    MessageIcon icon;
    bool operator==(const ShownMessage&) const = default;
};

}  // namespace tarvik::testing
