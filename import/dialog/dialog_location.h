#pragma once

// Where the catalog dialog stands and how it moves: a plain folder, a
// container or a feature dataset, named by its catalog path.

#include <QString>
#include <optional>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::import {

struct Location {
    QString path;
    catalog::EntryKind kind = catalog::EntryKind::Folder;
};

// The location one level up, or nothing at the file system's root.
std::optional<Location> ParentLocation(const Location& location);

// The plain folder a location lies in: the folder itself, or the folder
// that holds the container.
QString FolderOf(const Location& location);

// What the user typed, made absolute: "~" is the home folder, and a
// relative path is taken from the current location. A database's catalog
// path is taken as typed.
QString ResolveTypedPath(const QString& typed, const QString& currentPath);

// Whether a browsable path is a plain folder, a container or a feature
// dataset. A folder on disk may be a container (a file geodatabase), which
// its name tells.
catalog::EntryKind BrowsableKind(const QString& path);

// The items at a location. Raises a Failure when it cannot be read.
std::vector<catalog::Entry> ListLocation(const Location& location);

// Whether a path names a file or folder on disk, or an item listed inside a
// container. Raises a Failure when the container cannot be read.
bool ItemExists(const QString& path);

}  // namespace tarvik::import
