#include "import/dialog/dialog_location.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "import/catalog/catalog_names.h"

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
    if (IsRoot(location.path)) return std::nullopt;
    const EntryKind parentKind =
        location.kind == EntryKind::FeatureDataset ? EntryKind::Container : EntryKind::Folder;
    return Location{ParentPath(location.path), parentKind};
}

QString FolderOf(const Location& location) {
    if (location.kind == EntryKind::Folder) return location.path;
    // Up to the container's own file or folder, then its parent.
    QString path = location.path;
    while (!IsRoot(path) && !QFileInfo::exists(path)) path = ParentPath(path);
    return IsRoot(path) ? path : ParentPath(path);
}

QString ResolveTypedPath(const QString& typed, const QString& currentPath) {
    QString path = typed.trimmed();
    if (path == u"~" || path.startsWith(u"~/")) {
        path.replace(0, 1, QDir::homePath());
    } else if (QDir::isRelativePath(path)) {
        path = currentPath + u'/' + path;
    }
    return QDir::cleanPath(path);
}

EntryKind BrowsableKind(const QString& path) {
    const QFileInfo info(path);
    // The name tells a file geodatabase: listing the parent folder to ask
    // costs more the more it holds.
    if (info.isDir())
        return IsRoot(path) ? EntryKind::Folder : catalog::KindOfFolderName(info.fileName());
    // A file that opens is a multi-layer source; a path below one names a
    // feature dataset in it.
    return info.exists() ? EntryKind::Container : EntryKind::FeatureDataset;
}

std::vector<Entry> ListLocation(const Location& location) {
    return location.kind == EntryKind::Folder ? catalog::ListFolder(location.path)
                                              : catalog::ListContainer(location.path);
}

bool ItemExists(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    const QString parent = ParentPath(path);
    if (IsRoot(parent) || !catalog::IsBrowsable(parent)) return false;
    return Lists(ListLocation({parent, BrowsableKind(parent)}), path);
}

}  // namespace tarvik::import
