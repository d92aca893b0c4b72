#include "import/dialog/catalog_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>
#include <utility>
#include <vector>

#include "analysis/display_text.h"
#include "analysis/failure.h"
#include "base/file_name_bytes.h"
#include "import/dialog/catalog_details_pane.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/catalog_places.h"
#include "import/dialog/database_listing.h"
#include "import/dialog/details_reader.h"
#include "import/dialog/folder_fill.h"
#include "import/dialog/item_icons.h"
#include "import/dialog/location_completer.h"
#include "import/postgis/database.h"

namespace tarvik::import {
namespace {

using catalog::EntryKind;

// The kinds activate() opens without looking further. A File is not among them: activate() asks
// catalog::IsBrowsable() about it first.
bool IsBrowsableKind(EntryKind kind) {
    return kind == EntryKind::Folder || kind == EntryKind::Container ||
           kind == EntryKind::FeatureDataset;
}

// The list's kind where it tells the geometry, which the list reads from a
// layer's definition; else the details' own, named by the table of formats
// as the inventory names it ("Shapefile layer", "GeoTIFF raster").
QString ListedKindName(const catalog::Entry& entry) {
    using enum catalog::ItemType;
    switch (entry.type) {
        case PointFeatureClass:
        case LineFeatureClass:
        case PolygonFeatureClass:
        case FeatureClass:
        case Table:
            return ItemTypeName(entry.type);
        default:
            return QString();
    }
}

QPushButton* DialogButton(const QString& text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // Enter belongs to the location field and the list, never to a default button.
    button->setAutoDefault(false);
    return button;
}

// The style's icons, decoded once for the program's life rather than for
// every dialog: they are PNG files, and decoding them is a third of what
// opening the dialog costs.
const QIcon& StyleIcon(QStyle::StandardPixmap pixmap) {
    // A std::map does not move its nodes, so a reference returned earlier stays valid while other
    // icons are added.
    static std::map<QStyle::StandardPixmap, QIcon> icons;
    auto [icon, made] = icons.try_emplace(pixmap);
    // `made` is true only for the first request of a pixmap; later requests skip the style
    // altogether.
    if (made) icon->second = QApplication::style()->standardIcon(pixmap);
    return icon->second;
}

// These buttons show no text, so `name` serves both as the tooltip and as what a screen reader
// says.
QToolButton* NavigationButton(QStyle::StandardPixmap icon, const QString& name,
                              const char* objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(StyleIcon(icon));
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

// Items as wide as the list, not as their text: the view then elides a long
// mount path in the middle instead of scrolling sideways to its end.
class PlaceDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only the width is replaced: a base hint of 400 by 22 becomes 1 by 22, so the row still
        // fits its font and icon.
        return {1, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

// `dialog` must be a CatalogDialog, as the cast is not checked; the callers pass the constructor's
// `this`. The actions are private, so their addresses have to be taken inside the class and handed
// in. The shortcut belongs to `where`, which with WidgetShortcut must also hold the focus for it
// to fire.
void AddShortcut(QKeySequence keys, QWidget* where, Qt::ShortcutContext context, QDialog* dialog,
                 void (CatalogDialog::*action)()) {
    auto* shortcut = new QShortcut(keys, where);
    shortcut->setContext(context);
    QObject::connect(shortcut, &QShortcut::activated, static_cast<CatalogDialog*>(dialog), action);
}

}  // namespace

// Members are initialized in the order the header declares them: fill_ needs model_ and completer_
// needs locationEdit_, so those must stay declared first. Back, Forward, the places and the types
// start as null and are made in the body. The first go() comes near the end because it reaches
// updateButtons(), which uses the navigation buttons, and because its failures are reported
// through the signals connected before it.
CatalogDialog::CatalogDialog(QWidget* owner, const QString& startFolder,
                             const QString& lastPickFolder)
    : QDialog(owner),
      locationEdit_(new QLineEdit(this)),
      upButton_(new QToolButton(this)),
      list_(new QTreeView(this)),
      model_(new CatalogListModel(this)),
      fill_(new FolderFill(model_, this)),
      details_(new CatalogDetailsPane(this)),
      status_(new QLabel(this)),
      selectButton_(DialogButton(tr("Select"), "select", this)),
      backButton_(nullptr),
      forwardButton_(nullptr),
      places_(nullptr),
      completer_(new LocationCompleter(locationEdit_)),
      detailsReader_(new DetailsReader(this)),
      databaseListing_(new DatabaseListing(this)) {
    setWindowTitle(QStringLiteral("Locate a Feature Layer"));
    setModal(true);

    locationEdit_->setObjectName(QStringLiteral("location"));
    locationEdit_->setAccessibleName(tr("Location"));
    // Lets eventFilter() take Enter before the field handles it.
    locationEdit_->installEventFilter(this);
    upButton_->setObjectName(QStringLiteral("up"));
    upButton_->setIcon(StyleIcon(QStyle::SP_FileDialogToParent));
    upButton_->setToolTip(tr("Up one level"));
    upButton_->setAccessibleName(tr("Up one level"));
    list_->setObjectName(QStringLiteral("items"));
    list_->setAccessibleName(tr("Items"));
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformRowHeights(true);  // no per-item measuring in large folders
    list_->setTextElideMode(Qt::ElideMiddle);
    // Set before sorting is enabled, because setSortingEnabled(true) sorts at once by whatever the
    // header indicates.
    list_->header()->setSortIndicator(CatalogListModel::NameColumn, Qt::AscendingOrder);
    list_->setSortingEnabled(true);
    list_->setColumnWidth(CatalogListModel::NameColumn, 160);
    list_->setColumnWidth(CatalogListModel::KindColumn, 140);
    list_->setColumnWidth(CatalogListModel::SizeColumn, 80);
    details_->setObjectName(QStringLiteral("details"));
    status_->setObjectName(QStringLiteral("status"));
    // Read by its text, which is the message; what it is goes in the description.
    status_->setAccessibleDescription(tr("Status"));
    status_->setWordWrap(true);
    auto* cancelButton = DialogButton(tr("Cancel"), "cancel", this);
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("types"));
    types_->setAccessibleName(tr("Files of type"));
    // The order matters: applyFilter() takes index 1 to mean all files.
    types_->addItem(tr("GIS datasets"));
    types_->addItem(tr("All files"));
    types_->setToolTip(tr("GIS datasets: what Import can read, and folders"));
    // Made after the controls above, so that they keep their place in the tab order.
    backButton_ = NavigationButton(QStyle::SP_ArrowBack, tr("Back"), "back", this);
    forwardButton_ = NavigationButton(QStyle::SP_ArrowForward, tr("Forward"), "forward", this);
    places_ = new QListWidget(this);
    places_->setObjectName(QStringLiteral("places"));
    places_->setAccessibleName(tr("Places"));
    // Mount paths differ at their ends as often as at their starts.
    places_->setTextElideMode(Qt::ElideMiddle);
    // A view does not take ownership of its delegate, so the list is made its parent.
    places_->setItemDelegate(new PlaceDelegate(places_));
    places_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed places' names whole; only long paths are elided.
    places_->setMinimumWidth(places_->fontMetrics().horizontalAdvance(tr("File system")) +
                             places_->style()->pixelMetric(QStyle::PM_SmallIconSize) * 3);
    for (const Place& place : CatalogPlaces(lastPickFolder)) {
        const bool database = catalog::IsDatabasePath(place.folder);
        auto* item =
            new QListWidgetItem(model_->IconFor(database ? catalog::ItemType::OtherContainer
                                                         : catalog::ItemType::Folder),
                                place.label, places_);
        // The path as it was given, which openPlace() reads back; the label and the tooltip are
        // only for showing.
        item->setData(Qt::UserRole, place.folder);
        item->setToolTip(catalog::WithoutCredentials(place.folder));
    }

    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(backButton_);
    locationRow->addWidget(forwardButton_);
    locationRow->addWidget(locationEdit_);
    locationRow->addWidget(upButton_);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(places_);
    splitter->addWidget(list_);
    splitter->addWidget(details_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 4);
    splitter->setStretchFactor(2, 2);
    // These add up to the 900 pixels the dialog opens with. Margins and handles take a little of
    // that, and the splitter shares out the difference by these weights.
    splitter->setSizes({130, 470, 300});
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(types_);
    buttonRow->addWidget(status_, 1);
    buttonRow->addWidget(selectButton_);
    buttonRow->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(locationRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttonRow);
    resize(900, 460);

    // textEdited comes from typing only, not from setText(), so showInLocation() does not bring up
    // completions. The buttons are updated because edited text alone enables Select.
    connect(locationEdit_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        completer_->update(typed, location_.path);
        updateButtons();
    });
    // With the completion popup up, Enter reaches the field past its filter.
    connect(locationEdit_, &QLineEdit::returnPressed, this, &CatalogDialog::enterLocation);
    connect(upButton_, &QToolButton::clicked, this, &CatalogDialog::goUp);
    connect(backButton_, &QToolButton::clicked, this, &CatalogDialog::goBack);
    connect(forwardButton_, &QToolButton::clicked, this, &CatalogDialog::goForward);
    connect(places_, &QListWidget::itemClicked, this, &CatalogDialog::openPlace);
    connect(places_, &QListWidget::itemActivated, this, &CatalogDialog::openPlace);
    connect(list_, &QTreeView::activated, this, &CatalogDialog::activate);
    // setModel() above created this selection model. Another setModel() would bring a new one, and
    // this connection would stay with the old.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CatalogDialog::selectionChanged);
    connect(detailsReader_, &DetailsReader::finished, this, &CatalogDialog::showDetails);
    connect(fill_, &FolderFill::failed, this, &CatalogDialog::showStatus);
    connect(databaseListing_, &DatabaseListing::listed, this, &CatalogDialog::databaseListed);
    connect(databaseListing_, &DatabaseListing::failed, this, &CatalogDialog::databaseFailed);
    connect(selectButton_, &QPushButton::clicked, this, &CatalogDialog::select);
    connect(cancelButton, &QPushButton::clicked, this, &CatalogDialog::reject);
    // As in file dialogs.
    AddShortcut(Qt::Key_Backspace, list_, Qt::WidgetShortcut, this, &CatalogDialog::goUp);
    // Window shortcuts work wherever the focus is in the dialog, while Backspace above is tied to
    // the list so that it still deletes text in the location field.
    AddShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_Up), this, Qt::WindowShortcut, this,
                &CatalogDialog::goUp);
    AddShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_Left), this, Qt::WindowShortcut, this,
                &CatalogDialog::goBack);
    AddShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_Right), this, Qt::WindowShortcut, this,
                &CatalogDialog::goForward);

    AddShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_L), this, Qt::WindowShortcut, this,
                &CatalogDialog::focusLocation);
    // As in Qt's file dialog.
    AddShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_H), this, Qt::WindowShortcut, this,
                &CatalogDialog::toggleHiddenNames);
    // Connected after the items were added: the first addItem() moves the index from -1 to 0, and
    // applyFilter() would then have reached buttons not made yet.
    connect(types_, &QComboBox::currentIndexChanged, this, &CatalogDialog::applyFilter);

    // A database is listed on a worker: home is shown until it comes.
    if (catalog::IsDatabasePath(startFolder) || !go({startFolder, EntryKind::Folder}))
        go({QDir::homePath(), EntryKind::Folder});
    // Home was visited just above, so it stays on show if the database cannot be listed, and it is
    // in the history when the database arrives.
    if (catalog::IsDatabasePath(startFolder)) go({startFolder, BrowsableKind(startFolder)});
    // Where the eye goes, then the controls that move around.
    QWidget* const tabOrder[] = {locationEdit_, places_,      list_,       details_,
                                 selectButton_, cancelButton, backButton_, forwardButton_,
                                 upButton_,     types_};
    // Each call places one widget directly after another, so the pairs have to be set from front
    // to back to form one chain.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    locationEdit_->setFocus();
}

CatalogDialog::~CatalogDialog() = default;

bool CatalogDialog::readingDetails() const { return detailsReader_->busy(); }

// Either source counts: a folder whose rows are still being filled in, or a database being read
// while the previous location is still shown.
bool CatalogDialog::listing() const { return fill_->running() || databaseListing_->running(); }

// Returning true consumes the key, so the line edit does not also emit returnPressed and run
// enterLocation() a second time. Other keys and other objects go on to QDialog.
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

// For a database, true means only that the listing was started; `opened` may run much later, or
// not at all if it fails. For other locations everything has happened by the time this returns. A
// Failure ends up in the status line and leaves location_ and the field unchanged.
bool CatalogDialog::open(const Location& location, const std::function<void()>& opened) {
    if (catalog::IsDatabasePath(location.path)) {
        // What is shown stays until the listing comes, and stays if it fails.
        pendingLocation_ = location;
        // Opening a second database before the first arrives replaces both pending members; a late
        // result for the first is then dropped because its path no longer matches.
        pendingOpened_ = opened;
        databaseListing_->start(location.path);
        showStatus(tr("Reading %1...").arg(catalog::WithoutCredentials(location.path)));
        return true;
    }
    try {
        if (location.kind == EntryKind::Folder) {
            fill_->start(location.path);
        } else {
            // Listed before the fill is cancelled: if this throws, the rows shown and a fill still
            // running are left alone.
            std::vector<catalog::Entry> entries = ListLocation(location);
            fill_->cancel();
            model_->setEntries(std::move(entries));
        }
    } catch (const Failure& failure) {
        showStatus(failure.description());
        return false;
    }
    // Reached only when the new location could be opened, so a failed attempt does not give up a
    // database still being listed. Without this, that listing could later replace what is shown
    // now.
    databaseListing_->cancel();
    arrive(location);
    // Called after arrive(), because the callbacks read the new location from location_.
    if (opened) opened();
    return true;
}

// The common last step of open() and databaseListed(). location_ is set first, since
// updateButtons() works out Up from it. Setting the field's text also clears its modified flag, so
// Select no longer counts earlier typing.
void CatalogDialog::arrive(const Location& location) {
    location_ = location;
    showInLocation(location.path);
    details_->clear();
    showStatus({});
    updateButtons();
}

void CatalogDialog::databaseListed(const QString& catalogPath,
                                   const std::vector<catalog::Entry>& entries) {
    if (catalogPath != pendingLocation_.path) return;
    // A folder still being filled would otherwise go on adding its rows to the database's.
    fill_->cancel();
    // The signal hands over a const list, while setEntries() wants one it can move from, hence the
    // copy.
    model_->setEntries(std::vector<catalog::Entry>(entries));
    arrive(pendingLocation_);
    // Emptied before it is called, so it runs once, and a callback that opened another database
    // would keep the pending one it had just set.
    if (const std::function<void()> opened = std::exchange(pendingOpened_, {})) opened();
}

// A non-empty `passwordFor` means that a password may help: it is asked for and the same path is
// listed again. If that fails with `passwordFor` set once more, the question comes back, until the
// user cancels or another outcome is reported. Otherwise the message is shown and the current
// location stays.
void CatalogDialog::databaseFailed(const QString& catalogPath, const QString& message,
                                   const QString& passwordFor) {
    if (catalogPath != pendingLocation_.path) return;
    if (!passwordFor.isEmpty()) {
        // Tells a confirmed empty password, which is tried, from a cancelled prompt.
        bool given = false;
        const QString password = QInputDialog::getText(
            this, tr("Password"),
            tr("Password for %1:").arg(catalog::WithoutCredentials(passwordFor)),
            QLineEdit::Password, QString(), &given);
        if (given) {
            // Kept in memory for this run only.
            catalog::RememberPassword(passwordFor, password);
            // The pending location and callback are left in place, so the retry ends in
            // databaseListed() just as the first attempt would have.
            databaseListing_->start(catalogPath);
            return;
        }
    }
    pendingOpened_ = {};
    showStatus(message);
}

bool CatalogDialog::go(const Location& location) {
    return open(location, [this] {
        history_.visit(location_);
        // arrive() set the buttons before this visit was recorded, so Back and Forward need
        // another look.
        updateButtons();
    });
}

void CatalogDialog::enterLocation() {
    completer_->popup()->hide();
    const QString typed = typedPath();
    // The field keeps no typed password on screen, whatever comes of it.
    if (catalog::WithoutCredentials(typed) != typed) showInLocation(typed);
    try {
        // A password typed with a connection is kept in memory, out of the path.
        const QString path = catalog::AcceptTypedPath(typed);
        if (catalog::IsBrowsable(path)) {
            go({path, BrowsableKind(path)});
        } else if (catalog::IsDatabasePath(path)) {
            pickDatabaseTable(path);
        } else if (ItemExists(path)) {
            pick(path);
        } else {
            showStatus(tr("There is nothing at %1. Check the name, or pick the item from the list.")
                           .arg(DisplayText(path, ControlCharacters::Kept)));
        }
    } catch (const Failure& failure) {
        showStatus(failure.description());
    }
}

void CatalogDialog::pickDatabaseTable(const QString& catalogPath) {
    // Its schema is listed first, on the worker: the server asks for a
    // password, or says what is wrong, while the dialog is still up.
    const QString schema = catalog::DatabaseParentPath(catalogPath);
    // open() rather than go(), because the callback has more to do than record the visit. It holds
    // its own copy of the path, as it runs after this method has returned.
    open({schema, BrowsableKind(schema)}, [this, catalogPath] {
        history_.visit(location_);
        updateButtons();
        for (int row = 0; row < model_->rowCount(); ++row) {
            // For a path ending in roads, rows ending in roads or roads(geom) match, but roads_old
            // does not, since the bracket must follow at once.
            const QString listed = model_->entry(row).catalogPath;
            // A table of several geometry columns is also picked whole.
            if (listed == catalogPath || listed.startsWith(catalogPath + u'(')) {
                pick(catalogPath);
                return;
            }
        }
        showStatus(tr("There is nothing at %1.").arg(catalog::WithoutCredentials(catalogPath)));
    });
}

// Folders, containers and feature datasets are opened; whatever is left at the end is picked and
// closes the dialog. Select differs here: it picks a container whole instead of opening it.
void CatalogDialog::activate(const QModelIndex& index) {
    if (!index.isValid()) return;
    const catalog::Entry& entry = model_->entry(index.row());
    // Copied: opening replaces the entries.
    const QString path = entry.catalogPath;
    const EntryKind kind = entry.kind;
    if (IsBrowsableKind(kind)) {
        go({path, kind});
        return;
    }
    try {
        // A file the listing could not tell apart may still hold several layers.
        if (kind == EntryKind::File && catalog::IsBrowsable(path)) {
            // Passed as Container, not as the File the entry says, so that open() lists what is
            // inside it.
            go({path, EntryKind::Container});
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
        // A read still under way needs no stopping here: showDetails() drops its result when no
        // row is selected.
        details_->clear();
        return;
    }
    const QString path = model_->entry(*row).catalogPath;
    if (!keepLocationText_) showInLocation(path);
    // Shown before the read starts, so that it cannot cover a result, however soon one comes.
    details_->showReading();
    detailsReader_->read(path);
}

void CatalogDialog::showDetails(const DetailsResult& result) {
    // A result for an item no longer selected is dropped.
    const std::optional<int> row = selectedRow();
    if (!row || model_->entry(*row).catalogPath != result.catalogPath) return;
    if (result.details)
        details_->showDetails(*result.details, ListedKindName(model_->entry(*row)));
    else
        details_->showFailure(result.failure);
}

void CatalogDialog::goUp() {
    // Copied, because a successful go() replaces location_.
    const QString from = location_.path;
    const std::optional<Location> parent = ParentLocation(location_);
    if (!parent || !go(*parent)) return;
    // As in file dialogs: the folder just left is selected, to go back in or on.
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->entry(row).catalogPath == from) {
            // The field keeps saying where the dialog now is.
            keepLocationText_ = true;
            // selectionChanged() runs inside this call, so the flag has to hold only around it. If
            // no row matches, nothing is selected.
            list_->setCurrentIndex(model_->index(row, CatalogListModel::NameColumn));
            keepLocationText_ = false;
            break;
        }
    }
}

void CatalogDialog::toggleHiddenNames() {
    model_->setFilter(model_->allFiles(), !model_->hiddenNames());
    // A model reset clears the selection without a selectionChanged signal, so the pane and the
    // buttons are brought up to date by hand.
    details_->clear();
    updateButtons();
}

void CatalogDialog::applyFilter() {
    // Only the type choice changes; the hidden-names setting is passed back as it was, just as
    // toggleHiddenNames() keeps the type choice.
    model_->setFilter(types_->currentIndex() == 1, model_->hiddenNames());
    details_->clear();
    updateButtons();
}

void CatalogDialog::focusLocation() {
    locationEdit_->setFocus(Qt::ShortcutFocusReason);
    locationEdit_->selectAll();
}

// previous() only looks; the history moves in the callback. With A and then B visited, Back from B
// opens A, and if A cannot be read the dialog stays at B with A still the previous one. It uses
// open(), as go() would record the step as a new visit.
void CatalogDialog::goBack() {
    if (const std::optional<Location> previous = history_.previous()) {
        open(*previous, [this] {
            history_.stepBack();
            updateButtons();
        });
    }
    updateButtons();
}

// The mirror of goBack(): the step is taken only once the next location is shown.
void CatalogDialog::goForward() {
    if (const std::optional<Location> next = history_.next()) {
        open(*next, [this] {
            history_.stepForward();
            updateButtons();
        });
    }
    updateButtons();
}

void CatalogDialog::openPlace(QListWidgetItem* item) {
    if (item == nullptr) return;
    const QString path = item->data(Qt::UserRole).toString();
    go({path, catalog::IsDatabasePath(path) ? BrowsableKind(path) : EntryKind::Folder});
}

// Whichever was touched last wins. Typing marks the field as modified, so its text is used even
// with a row selected; selecting a row then sets the field's text, which clears that mark, and the
// row counts again.
void CatalogDialog::select() {
    if (locationEdit_->isModified()) {
        enterLocation();
    } else if (const std::optional<int> row = selectedRow()) {
        pick(model_->entry(*row).catalogPath);
    }
}

void CatalogDialog::pick(const QString& catalogPath) {
    // Set before accept(), which ends exec(): the caller reads picked() right after. A cancelled
    // dialog leaves it empty.
    picked_ = catalogPath;
    accept();
}

// A label without an accessible name of its own is read by its text, and Qt
// announces a new text as a name change.
void CatalogDialog::showStatus(const QString& message) { status_->setText(message); }

void CatalogDialog::showInLocation(const QString& catalogPath) {
    // The exact path is kept because the text below loses credentials and undecodable bytes;
    // typedPath() gets it back from here.
    shownPath_ = catalogPath;
    locationEdit_->setText(
        DisplayText(catalog::WithoutCredentials(catalogPath), ControlCharacters::Kept));
}

QString CatalogDialog::typedPath() const {
    // The text itself is compared, not the modified flag, so a path that was edited and then
    // restored still stands for the original.
    const QString typed = locationEdit_->text();
    // Unedited, the field stands for the path it was given: its U+FFFD
    // cannot find a name that is not UTF-8 again.
    if (!shownPath_.isEmpty() &&
        typed == DisplayText(catalog::WithoutCredentials(shownPath_), ControlCharacters::Kept))
        return shownPath_;
    return ResolveTypedPath(typed, location_.path);
}

// To be called after any change to the location, the history, the field's text or the selection,
// since nothing else keeps these buttons current.
void CatalogDialog::updateButtons() {
    upButton_->setEnabled(ParentLocation(location_).has_value());
    backButton_->setEnabled(history_.previous().has_value());
    forwardButton_->setEnabled(history_.next().has_value());
    // A container or feature dataset is picked whole where it is listed.
    selectButton_->setEnabled(locationEdit_->isModified() || selectedRow().has_value());
}

// The list allows a single selection, so the first row is the only one; no selection gives
// nullopt.
std::optional<int> CatalogDialog::selectedRow() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().row();
}

}  // namespace tarvik::import
