/*
 * Serves a table view from a listing split in two: entries_ holds the rows shown and held_ the
 * items the filter rejects. Incoming items go through holdBack first; what is left is put in the
 * order that before() defines. A new listing or a new filter resets the model, whereas a sort or a
 * merge runs inside rearrange, which carries the selection along by catalog path. Name order
 * ascending is the starting state and is taken from the listing without sorting, so callers must
 * deliver entries in that order.
 */
#include "import/dialog/catalog_list_model.h"

#include <QLocale>
#include <algorithm>
#include <utility>

#include "analysis/display_text.h"
#include "base/file_name_bytes.h"
#include "import/dialog/item_icons.h"

namespace tarvik::import {
namespace {

using catalog::Entry;
using catalog::ItemType;

// Relies on File being the last ItemType and on the values running up from 0. A type added after
// File would get no icon or name, and lookups by type would run past the end of both vectors.
constexpr int kItemTypes = static_cast<int>(ItemType::File) + 1;

// Ignores case first and uses it only to break a tie, so 0 means identical names. "roads" and
// "Roads" tie in the first comparison; the second puts "Roads" ahead, as R has the lower code.
int CompareNames(const Entry& a, const Entry& b) {
    const int order = a.name.compare(b.name, Qt::CaseInsensitive);
    return order != 0 ? order : a.name.compare(b.name);
}

// Compares by the one column, without a tie-break. NameColumn takes the default branch and yields
// 0, which makes before() go on to CompareNames.
int CompareBy(int column, const std::vector<QString>& typeNames, const Entry& a, const Entry& b) {
    switch (column) {
        case CatalogListModel::KindColumn:
            return typeNames[static_cast<std::size_t>(a.type)].compare(
                typeNames[static_cast<std::size_t>(b.type)], Qt::CaseInsensitive);
        case CatalogListModel::SizeColumn: {
            // An unknown size counts as -1, which keeps it apart from an empty item of 0 bytes and
            // puts it before that one in ascending order.
            const qint64 left = a.size.value_or(-1);
            const qint64 right = b.size.value_or(-1);
            return left < right ? -1 : left > right ? 1 : 0;
        }
        case CatalogListModel::ModifiedColumn:
            return a.modified < b.modified ? -1 : b.modified < a.modified ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

CatalogListModel::CatalogListModel(QObject* parent) : QAbstractTableModel(parent) {
    // Pushed in enum order, so that the position in each vector is the ItemType value. Icons are
    // painted once here and not again for each cell drawn.
    for (int type = 0; type < kItemTypes; ++type) {
        icons_.push_back(IconFor(static_cast<ItemType>(type)));
        typeNames_.push_back(ItemTypeName(static_cast<ItemType>(type)));
    }
}

QIcon CatalogListModel::IconFor(ItemType type) { return PaintItemIcon(type); }

void CatalogListModel::setEntries(std::vector<Entry> entries) {
    beginResetModel();
    // Must precede holdBack, which appends: leftovers of the previous listing would otherwise turn
    // up in this one at the next setFilter.
    held_.clear();
    holdBack(entries);
    entries_ = std::move(entries);
    // The listing comes sorted by name: only another order costs a sort.
    if (sortColumn_ != NameColumn || sortOrder_ != Qt::AscendingOrder) sortEntries();
    endResetModel();
}

void CatalogListModel::appendEntries(std::vector<Entry> part) {
    holdBack(part);
    // The filter may have held back the whole part. Going on would announce a row range whose last
    // row lies before its first.
    if (part.empty()) return;
    // Called only between the model's begin and end notifications. It empties the items of `part`
    // but not the vector, whose size stays as it was.
    const auto moved = [&] {
        entries_.insert(entries_.end(), std::make_move_iterator(part.begin()),
                        std::make_move_iterator(part.end()));
    };
    if (sortColumn_ == NameColumn && sortOrder_ == Qt::AscendingOrder) {
        const int first = rowCount();
        // The last row is inclusive: with 100 rows shown and 20 arriving, the range is 100 to 119.
        beginInsertRows({}, first, first + static_cast<int>(part.size()) - 1);
        moved();
        endInsertRows();
        return;
    }
    // The part arrives by name, but the merge below needs both halves sorted by the same before().
    // The rows already in entries_ are in that order.
    std::stable_sort(part.begin(), part.end(),
                     [this](const Entry& a, const Entry& b) { return before(a, b); });
    rearrange([&] {
        // Taken before the insertion, as the border between old and new rows. It is an offset
        // because growing the vector may invalidate iterators.
        const auto middle = static_cast<std::ptrdiff_t>(entries_.size());
        moved();
        std::inplace_merge(entries_.begin(), entries_.begin() + middle, entries_.end(),
                           [this](const Entry& a, const Entry& b) { return before(a, b); });
    });
}

int CatalogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int CatalogListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CatalogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& item = entries_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case NameColumn:
                    return DisplayText(item.name, ControlCharacters::Kept);
                case KindColumn:
                    return ItemTypeName(item.type);
                case SizeColumn:
                    // An unknown size leaves the cell empty; a size of 0 is still shown.
                    return item.size ? QLocale().formattedDataSize(*item.size) : QString();
                case ModifiedColumn:
                    // Converted here, for the rows painted only.
                    return item.modified.isValid() ? QLocale().toString(item.modified.toLocalTime(),
                                                                        QLocale::ShortFormat)
                                                   : QString();
            }
            return {};
        case Qt::DecorationRole:
            if (column != NameColumn) return {};
            return icons_[static_cast<std::size_t>(item.type)];
        case Qt::TextAlignmentRole:
            if (column == SizeColumn) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case Qt::ToolTipRole:
            return DisplayText(item.catalogPath, ControlCharacters::Kept);
        case CatalogPathRole:
            return item.catalogPath;
        case KindRole:
            return static_cast<int>(item.kind);
        default:
            return {};
    }
}

QVariant CatalogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case NameColumn:
            return tr("Name");
        case KindColumn:
            return tr("Kind");
        case SizeColumn:
            return tr("Size");
        case ModifiedColumn:
            return tr("Modified");
    }
    return {};
}

void CatalogListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    // The rows already stand in this order, including the initial one by name, which comes from
    // the listing.
    if (column == sortColumn_ && order == sortOrder_) return;
    // The sort keys change inside the callback, so views are told of the coming change while the
    // model is still in its old state.
    rearrange([&] {
        sortColumn_ = column;
        sortOrder_ = order;
        sortEntries();
    });
}

// Notes the catalog path under each persistent index, runs `change`, then looks up the row where
// each path ended. An index on row 5 whose item moves to row 2 becomes row 2 in the same column.
// The search is linear for each index, so the cost grows with persistent indexes times rows.
template <class Change>
void CatalogListModel::rearrange(Change change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, since views and proxies may create persistent indexes in answer
    // to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<QString> paths;
    for (const QModelIndex& index : before) paths.push_back(entries_.at(index.row()).catalogPath);
    change();
    // The selection follows its item.
    QModelIndexList after;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.catalogPath == paths[i]; });
        // The two lists are matched by position, so a vanished item needs an invalid index in its
        // place; skipping it would shift the ones after it.
        after.push_back(found == entries_.end()
                            ? QModelIndex()
                            : index(static_cast<int>(found - entries_.begin()),
                                    before[static_cast<qsizetype>(i)].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CatalogListModel::setFilter(bool allFiles, bool hiddenNames) {
    if (allFiles == allFiles_ && hiddenNames == hiddenNames_) return;
    beginResetModel();
    allFiles_ = allFiles;
    hiddenNames_ = hiddenNames;
    // Joins both halves again before filtering, because a change of the two flags can let some
    // items in and put others out.
    entries_.insert(entries_.end(), std::make_move_iterator(held_.begin()),
                    std::make_move_iterator(held_.end()));
    held_.clear();
    holdBack(entries_);
    // Needed even for name order: the items let back in were appended behind the others.
    sortEntries();
    endResetModel();
}

// Hidden names are tested first, so ".cache" stays out even with allFiles_ set or when it is
// listed first. After that, only plain files that are not listed first depend on allFiles_.
bool CatalogListModel::passes(const Entry& entry) const {
    if (!hiddenNames_ && entry.name.startsWith(u'.')) return false;
    return allFiles_ || entry.listedFirst || entry.kind != catalog::EntryKind::File;
}

void CatalogListModel::holdBack(std::vector<Entry>& entries) {
    // Stable, so the kept items stay in listing order; setEntries and appendEntries skip sorting
    // on the strength of that.
    const auto kept = std::stable_partition(entries.begin(), entries.end(),
                                            [this](const Entry& e) { return passes(e); });
    held_.insert(held_.end(), std::make_move_iterator(kept),
                 std::make_move_iterator(entries.end()));
    entries.erase(kept, entries.end());
}

// listedFirst is decided before the direction is applied, which keeps those items on top in
// descending order too. The tie-break by name does turn with the direction: of two items of 10
// bytes, "b" precedes "a" when descending. Equal items give false both ways, as the sort
// algorithms require.
bool CatalogListModel::before(const Entry& a, const Entry& b) const {
    if (a.listedFirst != b.listedFirst) return a.listedFirst;
    int order = CompareBy(sortColumn_, typeNames_, a, b);
    if (order == 0) order = CompareNames(a, b);
    return sortOrder_ == Qt::DescendingOrder ? order > 0 : order < 0;
}

void CatalogListModel::sortEntries() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) { return before(a, b); });
}

}  // namespace tarvik::import
