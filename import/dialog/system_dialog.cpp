/*
 * Lets the user search coordinate systems by code or name and hands back the one selected. Control
 * runs one way: text in the search field refills the list through filter(), and the list's current
 * row, or the typed text when no row matches, goes through showSelected(), which resolves it into
 * picked_, the details text and the state of OK. accept() closes the dialog only while picked_
 * holds a system. DialogSystemPicker runs the dialog modally and turns Cancel into nothing.
 */
#include "import/dialog/system_dialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "import/catalog/system_database.h"

namespace tarvik::import {
namespace {

// Enough rows to pick from; a longer list only buries the one wanted.
constexpr std::size_t kShownRows = 500;

}  // namespace

SystemDialog::SystemDialog(QWidget* owner, const std::optional<CoordinateSystem>& current)
    : QDialog(owner),
      search_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      details_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Coordinate System"));
    setObjectName(QStringLiteral("SystemDialog"));
    auto* prompt = new QLabel(QStringLiteral("Code or part of the name:"), this);
    prompt->setBuddy(search_);
    search_->setObjectName(QStringLiteral("search"));
    search_->setAccessibleName(QStringLiteral("Code or part of the name"));
    search_->setPlaceholderText(QStringLiteral("EPSG:32618, or UTM 18N"));
    search_->setClearButtonEnabled(true);
    list_->setObjectName(QStringLiteral("systems"));
    list_->setAccessibleName(QStringLiteral("Coordinate systems"));
    // With equal row heights the view can measure one item instead of up to kShownRows of them on
    // a refill.
    list_->setUniformItemSizes(true);
    details_->setObjectName(QStringLiteral("details"));
    details_->setWordWrap(true);
    details_->setTextFormat(Qt::PlainText);
    details_->setMinimumHeight(details_->fontMetrics().lineSpacing() * 4);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // showSelected() uses ok_, so it has to be set before the first filter() below.
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &SystemDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SystemDialog::reject);
    connect(search_, &QLineEdit::textChanged, this, &SystemDialog::filter);
    connect(list_, &QListWidget::currentRowChanged, this, &SystemDialog::showSelected);
    connect(list_, &QListWidget::itemActivated, this, &SystemDialog::accept);
    search_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(search_);
    layout->addWidget(list_, 1);
    layout->addWidget(details_);
    layout->addWidget(buttons);
    resize(560, 460);

    // setText() signals only a change of text, so an empty field would leave the list unfilled
    // without the explicit filter() after it.
    search_->setText(current && !current->authority.isEmpty() ? current->authority : QString());
    filter();
    search_->setFocus();
}

void SystemDialog::filter() {
    list_->clear();
    for (const catalog::SystemEntry* entry : catalog::FindSystems(search_->text(), kShownRows)) {
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2").arg(entry->code, entry->name));
        item->setData(Qt::UserRole, entry->code);
        item->setData(Qt::UserRole + 1, entry->area);
        list_->addItem(item);
    }
    // When the list was empty and stays empty, no row change is signalled, so showSelected() is
    // called outright to judge the newly typed text.
    if (list_->count() > 0) list_->setCurrentRow(0);
    showSelected();
}

void SystemDialog::showSelected() {
    const QListWidgetItem* item = list_->currentItem();
    // A definition typed in full (a WKT, a PROJ string) needs no row.
    const QString definition =
        item ? item->data(Qt::UserRole).toString() : search_->text().trimmed();
    const catalog::DefinedSystem defined =
        definition.isEmpty() ? catalog::DefinedSystem{} : catalog::SystemFromDefinition(definition);
    picked_ = defined.system;
    ok_->setEnabled(picked_.has_value());
    if (!picked_) {
        // Three cases: nothing typed shows a blank, a refusal is shown in its own words, and a
        // failure without one becomes the no-match message.
        details_->setText(definition.isEmpty() ? QString()
                          : defined.refusal.isEmpty()
                              ? QStringLiteral("No coordinate system matches.")
                              : defined.refusal);
        return;
    }
    QStringList lines{CoordinateSystemName(*picked_)};
    if (!picked_->unit.isEmpty()) lines << QStringLiteral("Unit: %1").arg(picked_->unit);
    if (item && !item->data(Qt::UserRole + 1).toString().isEmpty()) {
        lines << QStringLiteral("Area of use: %1").arg(item->data(Qt::UserRole + 1).toString());
    }
    details_->setText(lines.join(u'\n'));
}

bool SystemDialog::eventFilter(QObject* watched, QEvent* event) {
    // Down in the field goes on to the list, onto the row that is already
    // selected, so that the next keys move the selection the user sees.
    if (watched == search_ && event->type() == QEvent::KeyPress && list_->count() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_PageDown) {
            if (list_->currentRow() < 0) list_->setCurrentRow(0);
            list_->setFocus(Qt::TabFocusReason);
            // Returning true keeps the key from the field as well; this press only moves the
            // focus, and the following ones move the row.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Activating a row calls this directly, whatever the state of OK, so picked_ is checked again
// here.
void SystemDialog::accept() {
    if (picked_) QDialog::accept();
}

std::optional<CoordinateSystem> DialogSystemPicker::PickSystem(
    const std::optional<CoordinateSystem>& current) {
    SystemDialog dialog(owner_, current);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The system is copied out before the local dialog is destroyed; picked() only returns a
    // reference into it.
    return dialog.picked();
}

}  // namespace tarvik::import
