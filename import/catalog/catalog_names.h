#pragma once

// What a file is, told by its name alone: listing a folder must not open
// anything.

#include <QString>
#include <optional>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// The kind of a file (not a folder) by its suffix, from the formats table.
EntryKind KindOfFileName(const QString& fileName);

// A folder named *.gdb holds a file geodatabase.
bool IsGeodatabaseFolderName(const QString& folderName);

// The kind of a folder by its name: a container (a file geodatabase) or a
// plain folder.
EntryKind KindOfFolderName(const QString& folderName);

bool IsLayerFileName(const QString& fileName);

// For a file that belongs to a shapefile (x.dbf, x.prj, x.shp.xml, ...):
// the shapefile's base name, lower case ("x"); it is hidden when x.shp is
// beside it.
std::optional<QString> ShapefileSidecarBase(const QString& fileName);

// Files that only accompany other data (x.tif.aux.xml, x.ovr): never listed.
bool IsAlwaysHidden(const QString& fileName);

// Sorts by name, case-insensitive (ties broken case-sensitively, so that
// the order never depends on the order on disk).
void SortByName(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);

}  // namespace tarvik::catalog
