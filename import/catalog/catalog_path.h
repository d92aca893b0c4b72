#pragma once

#include <QString>

namespace tarvik::catalog {

// A catalog path taken apart: the data source GDAL opens and the item inside
// it. "/data/city.gdb/Transport/roads" is {"/data/city.gdb", "Transport/roads"},
// "/data/city.gpkg/parcels" is {"/data/city.gpkg", "parcels"}, and a path
// that exists on disk is itself the source, with no item inside.
struct SourceItem {
    QString source;
    QString item;
};

// The source is the longest prefix that is an existing file (of any type:
// a FIFO too) or *.gdb folder.
// When no prefix qualifies the whole path is the source (it may not exist).
SourceItem SplitCatalogPath(const QString& catalogPath);

// The source is a plain folder: navigated, never opened as data.
bool IsPlainFolder(const SourceItem& parts);

}  // namespace tarvik::catalog
