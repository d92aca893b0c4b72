#pragma once

// The items of one folder or container for the dialog's list: Name, Kind,
// Size and Modified. Everything it shows comes from the listing; it opens
// nothing itself, so that a folder of thousands of files fills at once.

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::import {

class CatalogListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { NameColumn, KindColumn, SizeColumn, ModifiedColumn, ColumnCount };
    enum Role { CatalogPathRole = Qt::UserRole, KindRole };

    explicit CatalogListModel(QObject* parent = nullptr);

    // Shown in the order of the last sort; the listing's own order is by name.
    // Items the filter leaves out are held back until it lets them in.
    void setEntries(std::vector<catalog::Entry> entries);
    // A further part of a listing that comes in parts, each after the last
    // in the listing's order: in that order it is appended, in another it is
    // merged in, the selection following its items.
    void appendEntries(std::vector<catalog::Entry> part);
    const catalog::Entry& entry(int row) const { return entries_.at(row); }

    // What the list shows: by default only what Import can take (folders,
    // containers, layers, rasters, layer files), without hidden names.
    void setFilter(bool allFiles, bool hiddenNames);
    bool allFiles() const { return allFiles_; }
    bool hiddenNames() const { return hiddenNames_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Folders and feature datasets stay before the other items in either order.
    void sort(int column, Qt::SortOrder order) override;

    // One icon per type of item.
    static QIcon IconFor(catalog::ItemType type);

  private:
    bool before(const catalog::Entry& a, const catalog::Entry& b) const;
    bool passes(const catalog::Entry& entry) const;
    // Moves the items the filter leaves out of `entries` into held_.
    void holdBack(std::vector<catalog::Entry>& entries);
    void sortEntries();
    // Moves rows by `change`, keeping persistent indexes on their items.
    template <class Change>
    void rearrange(Change change);

    std::vector<catalog::Entry> entries_;
    std::vector<catalog::Entry> held_;  // left out by the filter, in the listing's order
    bool allFiles_ = false;
    bool hiddenNames_ = false;
    std::vector<QIcon> icons_;        // by ItemType
    std::vector<QString> typeNames_;  // by ItemType, for sorting by kind
    int sortColumn_ = NameColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace tarvik::import
