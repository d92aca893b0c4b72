#include "accessible_texts.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <optional>

#include "analysis/placeholders.h"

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
    {Control::rbtNone, nullptr, "Buffer mode"},
    {Control::rbtIsotropic, nullptr, "Buffer mode"},
    {Control::rbtAnisotropic, nullptr, "Buffer mode"},
    {Control::lblWarning, nullptr, "Warning"},
    {Control::lblCoordinateSystem, nullptr, "Coordinate system of the extent"},
    {Control::lblMinXDomain, nullptr, "Minimum X of the domain"},
    {Control::lblMaxXDomain, nullptr, "Maximum X of the domain"},
    {Control::lblMinYDomain, nullptr, "Minimum Y of the domain"},
    {Control::lblMaxYDomain, nullptr, "Maximum Y of the domain"},
    {Control::lblPrecision, nullptr, "Precision"},
    {Control::lblStale, nullptr, "Note on the output"},
    {Control::lblCheck, nullptr, "Check of the data on the grid"},
    {Control::cmdUseGrid, "Use the Grid of a Feature Class...", nullptr},
    {Control::Picture1, "Domain diagram",
     "The extent of the data drawn as a rectangle inside the square of the domain, "
     "2^31 storage units on each axis"},
};
// clang-format on

// What a box that shows its placeholder is, since a reader hears the
// placeholder as the box's text.
const QString kShowsPlaceholder =
    QStringLiteral("Empty: the text only says what belongs in the box");

// Describes the input as empty while it shows its placeholder, and as
// nothing once it holds anything else.
void DescribeWhileShowingPlaceholder(QWidget* widget, Control control) {
    const std::optional<QString> placeholder = PlaceholderText(control);
    if (!placeholder) return;
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) field = combo->lineEdit();
    if (!field) return;
    const auto describe = [widget, field, placeholder = *placeholder](const QString& text) {
        const QString description = text == placeholder ? kShowsPlaceholder : QString();
        widget->setAccessibleDescription(description);
        field->setAccessibleDescription(description);
    };
    QObject::connect(field, &QLineEdit::textChanged, widget, describe);
    describe(field->text());
}

// Qt names an editable combo box by the text it holds, so that a reader
// hears "0.001" and not what the box is for. This one is named by its
// accessible name where it has one and holds its text as its value.
class NamedComboBox : public QAccessibleWidget {
  public:
    explicit NamedComboBox(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox, combo->accessibleName()) {}

    QString text(QAccessible::Text t) const override {
        const auto* combo = static_cast<const QComboBox*>(widget());
        if (t == QAccessible::Name) {
            return combo->accessibleName().isEmpty() ? combo->currentText()
                                                     : combo->accessibleName();
        }
        if (t == QAccessible::Value) return combo->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.expandable = true;
        return state;
    }
};

QAccessibleInterface* NamedComboBoxFactory(const QString& className, QObject* object) {
    if (className != QLatin1StringView("QComboBox") || !object || !object->isWidgetType()) {
        return nullptr;
    }
    // Asked while the box is made, before it is editable or named.
    return new NamedComboBox(static_cast<QComboBox*>(object));
}

}  // namespace

void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&NamedComboBoxFactory);
        return true;
    }();
    (void)installed;
}

void ApplyAccessibleTexts(QWidget* widget, Control control) {
    DescribeWhileShowingPlaceholder(widget, control);
    const auto* texts =
        std::find_if(std::begin(kAccessibleTexts), std::end(kAccessibleTexts),
                     [control](const AccessibleTexts& row) { return row.control == control; });
    if (texts == std::end(kAccessibleTexts)) return;
    if (texts->name) {
        InstallAccessibleFactory();
        widget->setAccessibleName(QString::fromUtf8(texts->name));
        // The field typed into carries the name too.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
            combo->lineEdit()->setAccessibleName(widget->accessibleName());
        }
    }
    if (texts->description) widget->setAccessibleDescription(QString::fromUtf8(texts->description));
}

}  // namespace tarvik
