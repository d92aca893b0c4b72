#include "import/dialog/dialog_location.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "base/file_name_bytes.h"
#include "import/catalog/catalog_names.h"
#include "import/postgis/database.h"

namespace tarvik::import {
namespace {

using catalog::Entry;
using catalog::EntryKind;

bool IsRoot(const QString& path) { return path == QDir::rootPath(); }

// Catalog paths inside a container are no file system paths, so this cuts
// text rather than asking the file system.
QString ParentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) return QDir::rootPath();
    return path.left(slash);
}

bool Lists(const std::vector<Entry>& entries, const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.catalogPath == path || entry.name == name;
    });
}

}  // namespace

std::optional<Location> ParentLocation(const Location& location) {
    if (catalog::IsDatabasePath(location.path)) {
        const QString parent = catalog::DatabaseParentPath(location.path);
        if (parent.isEmpty()) return std::nullopt;
        return Location{parent, BrowsableKind(parent)};
    }
    if (IsRoot(location.path)) return std::nullopt;
    const EntryKind parentKind =
        location.kind == EntryKind::FeatureDataset ? EntryKind::Container : EntryKind::Folder;
    return Location{ParentPath(location.path), parentKind};
}

QString FolderOf(const Location& location) {
    if (catalog::IsDatabasePath(location.path))
        return catalog::IsBrowsable(location.path) ? location.path
                                                   : catalog::DatabaseParentPath(location.path);
    if (location.kind == EntryKind::Folder) return location.path;
    // Up to the container's own file or folder, then its parent.
    QString path = location.path;
    while (!IsRoot(path) && !ExistsByName(path)) path = ParentPath(path);
    return IsRoot(path) ? path : ParentPath(path);
}

QString ResolveTypedPath(const QString& typed, const QString& currentPath) {
    QString path = typed.trimmed();
    if (catalog::IsDatabasePath(path)) return path;
    if (path == u"~" || path.startsWith(u"~/")) {
        path.replace(0, 1, QDir::homePath());
    } else if (QDir::isRelativePath(path)) {
        path = currentPath + u'/' + path;
    }
    return QDir::cleanPath(path);
}

EntryKind BrowsableKind(const QString& path) {
    // The place of connections is picked no more than a folder is; a
    // connection holds schemas, a schema holds tables.
    if (catalog::IsDatabasePath(path)) {
        if (path.compare(catalog::DatabasesPath(), Qt::CaseInsensitive) == 0)
            return EntryKind::Folder;
        return catalog::DatabaseItemBar(path) >= 0 ? EntryKind::FeatureDataset
                                                   : EntryKind::Container;
    }
    // The name tells a file geodatabase: listing the parent folder to ask
    // costs more the more it holds.
    if (IsFolderByName(path))
        return IsRoot(path) ? EntryKind::Folder
                            : catalog::KindOfFolderName(QFileInfo(path).fileName());
    // A file that opens is a multi-layer source; a path below one names a
    // feature dataset in it.
    return ExistsByName(path) ? EntryKind::Container : EntryKind::FeatureDataset;
}

std::vector<Entry> ListLocation(const Location& location) {
    return location.kind == EntryKind::Folder ? catalog::ListFolder(location.path)
                                              : catalog::ListContainer(location.path);
}

bool ItemExists(const QString& path) {
    // Whether a table is there shows when it is read, on the worker.
    if (catalog::IsDatabasePath(path)) return true;
    if (ExistsByName(path)) return true;
    const QString parent = ParentPath(path);
    if (IsRoot(parent) || !catalog::IsBrowsable(parent)) return false;
    return Lists(ListLocation({parent, BrowsableKind(parent)}), path);
}

}  // namespace tarvik::import
