#pragma once

// The modal dialog in which Import and Add pick one item of the catalog:
// a location field with Back, Forward and Up, the places, the items of the
// current folder or container, a details pane for the selected item, Select
// and Cancel.

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "import/dialog/dialog_location.h"
#include "import/dialog/visit_history.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QPushButton;
class QToolButton;
class QTreeView;

namespace tarvik::import {

class CatalogDetailsPane;
class CatalogListModel;
class DatabaseListing;
class DetailsReader;
class FolderFill;
class LocationCompleter;
struct DetailsResult;

class CatalogDialog : public QDialog {
    Q_OBJECT

  public:
    // Lists `startFolder` at once; the home folder when that cannot be read.
    // `lastPickFolder`, when given, is offered among the places.
    CatalogDialog(QWidget* owner, const QString& startFolder, const QString& lastPickFolder = {});
    ~CatalogDialog() override;

    // After an accepted exec(): the catalog path of the item picked.
    std::optional<QString> picked() const { return picked_; }
    const Location& location() const { return location_; }
    // The plain folder the dialog shows or whose container it shows, for
    // the next dialog to start in.
    QString folder() const { return FolderOf(location_); }
    const CatalogListModel& model() const { return *model_; }
    // Whether details are still being read for the pane.
    bool readingDetails() const;
    // Whether the items of the folder shown are still coming in.
    bool listing() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // `opened` runs once the location is shown: at once, or for a database
    // once its listing arrives from the worker. False when it failed at once.
    bool open(const Location& location, const std::function<void()>& opened);
    void arrive(const Location& location);
    void databaseListed(const QString& catalogPath, const std::vector<catalog::Entry>& entries);
    void databaseFailed(const QString& catalogPath, const QString& message,
                        const QString& passwordFor);
    // open(), and a new visit for Back to return from.
    bool go(const Location& location);
    void enterLocation();
    void pickDatabaseTable(const QString& catalogPath);
    void activate(const QModelIndex& index);
    void selectionChanged();
    void showDetails(const DetailsResult& result);
    void goUp();
    void goBack();
    void goForward();
    void focusLocation();
    void toggleHiddenNames();
    void applyFilter();
    void openPlace(QListWidgetItem* item);
    void select();
    void pick(const QString& catalogPath);
    void showStatus(const QString& message);
    void showInLocation(const QString& catalogPath);
    QString typedPath() const;
    void updateButtons();
    std::optional<int> selectedRow() const;

    Location location_;
    VisitHistory history_;
    std::optional<QString> picked_;
    // The path the location field shows, which it may show with U+FFFD for
    // bytes of names that are not UTF-8.
    QString shownPath_;
    bool keepLocationText_ = false;
    QLineEdit* locationEdit_;
    QToolButton* upButton_;
    QTreeView* list_;
    CatalogListModel* model_;
    FolderFill* fill_;
    CatalogDetailsPane* details_;
    QLabel* status_;
    QPushButton* selectButton_;
    QToolButton* backButton_;
    QToolButton* forwardButton_;
    QListWidget* places_;
    QComboBox* types_ = nullptr;
    LocationCompleter* completer_;
    DetailsReader* detailsReader_;
    DatabaseListing* databaseListing_;
    // The database location being listed, and what to do once it is shown.
    Location pendingLocation_;
    std::function<void()> pendingOpened_;
};

}  // namespace tarvik::import
