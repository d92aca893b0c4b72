#pragma once

#include <QString>
#include <optional>

#include "controls.h"

namespace tarvik {

// The text an input control shows while it holds no value. It is the
// control's ordinary text: the window starts with it and Clear All puts it
// back, a click clears it, Apply meets it as no number, and Add takes a box
// that shows it as holding no value.
struct Placeholder {
    Control control;
    const char* text;
};

// The ten input controls, in the order Clear All resets them.
inline constexpr Placeholder kPlaceholders[] = {
    {Control::txtMinX, "Minimum X Value"},
    {Control::txtMinY, "Minimum Y Value"},
    {Control::txtMaxX, "Maximum X Value"},
    {Control::txtMaxY, "Maximum Y Value"},
    {Control::cmbAccuracy, "Accuracy Value"},
    {Control::txtIBuffer, "Buffer extent in distance units"},
    {Control::txtWBuffer, "Buffer extent to the West"},
    {Control::txtNBuffer, "Buffer extent to the North"},
    {Control::txtEBuffer, "Buffer extent to the East"},
    {Control::txtSBuffer, "Buffer extent to the South"},
};

// The control's placeholder as UTF-8, for tables built at compile time; an
// empty text for a control that has none.
constexpr const char* PlaceholderOf(Control control) {
    for (const Placeholder& placeholder : kPlaceholders) {
        if (placeholder.control == control) return placeholder.text;
    }
    return "";
}

// The control's placeholder; nothing for a control that has none.
std::optional<QString> PlaceholderText(Control control);

// The data-source text while no dataset was imported or added.
inline const QString kUnknownSources = QStringLiteral("Unknown");

}  // namespace tarvik
