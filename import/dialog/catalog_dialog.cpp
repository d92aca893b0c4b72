#include "import/dialog/catalog_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/failure.h"
#include "import/dialog/catalog_details_pane.h"
#include "import/dialog/catalog_list_model.h"

namespace tarvik::import {
namespace {

using catalog::EntryKind;

bool IsBrowsableKind(EntryKind kind) {
    return kind == EntryKind::Folder || kind == EntryKind::Container ||
           kind == EntryKind::FeatureDataset;
}

QPushButton* DialogButton(const QString& text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // Enter belongs to the location field and the list, never to a default button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CatalogDialog::CatalogDialog(QWidget* owner, const QString& startFolder)
    : QDialog(owner),
      locationEdit_(new QLineEdit(this)),
      upButton_(new QToolButton(this)),
      list_(new QListView(this)),
      model_(new CatalogListModel(this)),
      details_(new CatalogDetailsPane(this)),
      status_(new QLabel(this)),
      selectButton_(DialogButton(tr("Select"), "select", this)) {
    setWindowTitle(QStringLiteral("Locate a Feature Layer"));
    setModal(true);

    locationEdit_->setObjectName(QStringLiteral("location"));
    locationEdit_->installEventFilter(this);
    upButton_->setObjectName(QStringLiteral("up"));
    upButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    upButton_->setToolTip(tr("Up one level"));
    list_->setObjectName(QStringLiteral("items"));
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true);  // no per-item measuring in large folders
    list_->setTextElideMode(Qt::ElideMiddle);
    details_->setObjectName(QStringLiteral("details"));
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    auto* cancelButton = DialogButton(tr("Cancel"), "cancel", this);

    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(locationEdit_);
    locationRow->addWidget(upButton_);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(list_);
    splitter->addWidget(details_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(status_, 1);
    buttonRow->addWidget(selectButton_);
    buttonRow->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(locationRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttonRow);
    resize(720, 440);

    connect(locationEdit_, &QLineEdit::textEdited, this, &CatalogDialog::updateButtons);
    connect(upButton_, &QToolButton::clicked, this, &CatalogDialog::goUp);
    connect(list_, &QListView::activated, this, &CatalogDialog::activate);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CatalogDialog::selectionChanged);
    connect(selectButton_, &QPushButton::clicked, this, &CatalogDialog::select);
    connect(cancelButton, &QPushButton::clicked, this, &CatalogDialog::reject);

    if (!open({startFolder, EntryKind::Folder})) open({QDir::homePath(), EntryKind::Folder});
    setTabOrder(locationEdit_, list_);
    locationEdit_->setFocus();
}

CatalogDialog::~CatalogDialog() = default;

bool CatalogDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == locationEdit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterLocation();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CatalogDialog::open(const Location& location) {
    try {
        model_->setEntries(ListLocation(location));
    } catch (const Failure& failure) {
        showStatus(failure.description());
        return false;
    }
    location_ = location;
    locationEdit_->setText(location.path);
    details_->clear();
    showStatus({});
    updateButtons();
    return true;
}

void CatalogDialog::enterLocation() {
    const QString path = ResolveTypedPath(locationEdit_->text(), location_.path);
    try {
        if (catalog::IsBrowsable(path)) {
            open({path, BrowsableKind(path)});
        } else if (ItemExists(path)) {
            pick(path);
        } else {
            showStatus(tr("There is nothing at %1.").arg(path));
        }
    } catch (const Failure& failure) {
        showStatus(failure.description());
    }
}

void CatalogDialog::activate(const QModelIndex& index) {
    if (!index.isValid()) return;
    const catalog::Entry& entry = model_->entry(index.row());
    // Copied: opening replaces the entries.
    const QString path = entry.catalogPath;
    const EntryKind kind = entry.kind;
    if (IsBrowsableKind(kind)) {
        open({path, kind});
        return;
    }
    try {
        // A file the listing could not tell apart may still hold several layers.
        if (kind == EntryKind::File && catalog::IsBrowsable(path)) {
            open({path, EntryKind::Container});
            return;
        }
    } catch (const Failure& failure) {
        showStatus(failure.description());
        return;
    }
    pick(path);
}

void CatalogDialog::selectionChanged() {
    updateButtons();
    const std::optional<int> row = selectedRow();
    if (!row) {
        details_->clear();
        return;
    }
    const QString path = model_->entry(*row).catalogPath;
    locationEdit_->setText(path);
    try {
        details_->showDetails(catalog::ReadDetails(path));
    } catch (const Failure& failure) {
        details_->showFailure(failure.description());
    }
}

void CatalogDialog::goUp() {
    if (const std::optional<Location> parent = ParentLocation(location_)) open(*parent);
}

void CatalogDialog::select() {
    if (locationEdit_->isModified()) {
        enterLocation();
    } else if (const std::optional<int> row = selectedRow()) {
        pick(model_->entry(*row).catalogPath);
    } else if (location_.kind != EntryKind::Folder) {
        // A container or feature dataset picked whole.
        pick(location_.path);
    }
}

void CatalogDialog::pick(const QString& catalogPath) {
    picked_ = catalogPath;
    accept();
}

void CatalogDialog::showStatus(const QString& message) { status_->setText(message); }

void CatalogDialog::updateButtons() {
    upButton_->setEnabled(ParentLocation(location_).has_value());
    selectButton_->setEnabled(locationEdit_->isModified() || selectedRow().has_value() ||
                              location_.kind != EntryKind::Folder);
}

std::optional<int> CatalogDialog::selectedRow() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().row();
}

}  // namespace tarvik::import
