#include "import/dialog/spoken_label.h"

#include <QAccessible>
#include <QLabel>

namespace tarvik::import {

void SetSpokenText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    // The name is the text; the bridge passes the change on as a name change,
    // which is what screen readers announce.
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

}  // namespace tarvik::import
