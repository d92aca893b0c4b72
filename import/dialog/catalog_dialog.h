#pragma once

// The modal dialog in which Import and Add pick one item of the catalog:
// a location field, an Up button, the items of the current folder or
// container, a details pane for the selected item, Select and Cancel.

#include <QDialog>
#include <optional>

#include "import/dialog/dialog_location.h"

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace tarvik::import {

class CatalogDetailsPane;
class CatalogListModel;

class CatalogDialog : public QDialog {
    Q_OBJECT

  public:
    // Lists `startFolder` at once; the home folder when that cannot be read.
    CatalogDialog(QWidget* owner, const QString& startFolder);
    ~CatalogDialog() override;

    // After an accepted exec(): the catalog path of the item picked.
    std::optional<QString> picked() const { return picked_; }
    const Location& location() const { return location_; }
    // The plain folder the dialog shows or whose container it shows, for
    // the next dialog to start in.
    QString folder() const { return FolderOf(location_); }
    const CatalogListModel& model() const { return *model_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool open(const Location& location);
    void enterLocation();
    void activate(const QModelIndex& index);
    void selectionChanged();
    void goUp();
    void select();
    void pick(const QString& catalogPath);
    void showStatus(const QString& message);
    void updateButtons();
    std::optional<int> selectedRow() const;

    Location location_;
    std::optional<QString> picked_;
    QLineEdit* locationEdit_;
    QToolButton* upButton_;
    QListView* list_;
    CatalogListModel* model_;
    CatalogDetailsPane* details_;
    QLabel* status_;
    QPushButton* selectButton_;
};

}  // namespace tarvik::import
