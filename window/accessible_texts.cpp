#include "accessible_texts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <iterator>

namespace tarvik {
namespace {

struct AccessibleTexts {
    Control control;
    const char* name;         // UTF-8, or nullptr: the widget's own
    const char* description;  // UTF-8, or nullptr: none
};

// clang-format off
constexpr AccessibleTexts kAccessibleTexts[] = {
    {Control::txtMinX, "Minimum X", nullptr},
    {Control::txtMaxX, "Maximum X", nullptr},
    {Control::txtMinY, "Minimum Y", nullptr},
    {Control::txtMaxY, "Maximum Y", nullptr},
    {Control::cmbAccuracy, "Accuracy", nullptr},
    {Control::txtIBuffer, "Buffer", nullptr},
    {Control::txtNBuffer, "North buffer", nullptr},
    {Control::txtSBuffer, "South buffer", nullptr},
    {Control::txtEBuffer, "East buffer", nullptr},
    {Control::txtWBuffer, "West buffer", nullptr},
    {Control::lblWarning, nullptr, "Warning"},
    {Control::lblCoordinateSystem, nullptr, "Coordinate system of the extent"},
    {Control::lblMinXDomain, nullptr, "Minimum X of the domain"},
    {Control::lblMaxXDomain, nullptr, "Maximum X of the domain"},
    {Control::lblMinYDomain, nullptr, "Minimum Y of the domain"},
    {Control::lblMaxYDomain, nullptr, "Maximum Y of the domain"},
    {Control::lblPrecision, nullptr, "Precision"},
    {Control::lblStale, nullptr, "Note on the output"},
    {Control::Picture1, "Domain diagram",
     "The extent of the data drawn as a rectangle inside the square of the domain, "
     "2^31 storage units on each axis"},
};
// clang-format on

}  // namespace

void ApplyAccessibleTexts(QWidget* widget, Control control) {
    const auto* texts =
        std::find_if(std::begin(kAccessibleTexts), std::end(kAccessibleTexts),
                     [control](const AccessibleTexts& row) { return row.control == control; });
    if (texts == std::end(kAccessibleTexts)) return;
    if (texts->name) {
        widget->setAccessibleName(QString::fromUtf8(texts->name));
        // Qt names an editable combo box by its text on Linux; its field
        // carries the name.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
            combo->lineEdit()->setAccessibleName(widget->accessibleName());
        }
    }
    if (texts->description) widget->setAccessibleDescription(QString::fromUtf8(texts->description));
}

}  // namespace tarvik
