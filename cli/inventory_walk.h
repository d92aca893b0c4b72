#pragma once

// The cheap part of an inventory: the folders walked by name, on one thread,
// into the items whose reading can then be shared out.

#include <QString>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::cli {

struct WalkItem {
    QString catalogPath;
    catalog::EntryKind kind;
    QString failure;  // a folder that could not be listed: the reason
};

// Every container, layer, raster and other file under `folder`, each
// folder's items in ListFolder's order and a subfolder's items where the
// subfolder stands; a folder reached again through a link is walked once. Raises
// ListFolder's Failure for `folder` itself; a subfolder that cannot be listed
// becomes an item with its failure.
std::vector<WalkItem> WalkFolder(const QString& folder);

}  // namespace tarvik::cli
