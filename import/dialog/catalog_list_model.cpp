#include "import/dialog/catalog_list_model.h"

#include <QApplication>
#include <QStyle>
#include <utility>

namespace tarvik::import {
namespace {

using catalog::EntryKind;

constexpr EntryKind kKinds[] = {EntryKind::Folder, EntryKind::Container, EntryKind::FeatureDataset,
                                EntryKind::Layer,  EntryKind::Raster,    EntryKind::LayerFile,
                                EntryKind::File};

QStyle::StandardPixmap PixmapFor(EntryKind kind) {
    switch (kind) {
        case EntryKind::Folder:
            return QStyle::SP_DirIcon;
        case EntryKind::Container:
            return QStyle::SP_DriveHDIcon;
        case EntryKind::FeatureDataset:
            return QStyle::SP_FileDialogListView;
        case EntryKind::Layer:
            return QStyle::SP_FileDialogDetailedView;
        case EntryKind::Raster:
            return QStyle::SP_DesktopIcon;
        case EntryKind::LayerFile:
            return QStyle::SP_FileLinkIcon;
        case EntryKind::File:
            break;
    }
    return QStyle::SP_FileIcon;
}

}  // namespace

CatalogListModel::CatalogListModel(QObject* parent) : QAbstractListModel(parent) {
    for (EntryKind kind : kKinds) icons_[static_cast<std::size_t>(kind)] = IconFor(kind);
}

QIcon CatalogListModel::IconFor(EntryKind kind) {
    return QApplication::style()->standardIcon(PixmapFor(kind));
}

void CatalogListModel::setEntries(std::vector<catalog::Entry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int CatalogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant CatalogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const catalog::Entry& item = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return item.name;
        case Qt::DecorationRole:
            return icons_[static_cast<std::size_t>(item.kind)];
        case Qt::ToolTipRole:
        case CatalogPathRole:
            return item.catalogPath;
        case KindRole:
            return static_cast<int>(item.kind);
        default:
            return {};
    }
}

}  // namespace tarvik::import
