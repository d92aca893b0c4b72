#pragma once

// How each type of catalog item looks in the dialog: its icon and the text
// of its Kind column.

#include <QIcon>
#include <QString>

#include "import/catalog/catalog.h"

namespace tarvik::import {

// Painted afresh: callers keep one per type.
QIcon PaintItemIcon(catalog::ItemType type);

QString ItemTypeName(catalog::ItemType type);

}  // namespace tarvik::import
