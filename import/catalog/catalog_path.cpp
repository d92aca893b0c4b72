#include "import/catalog/catalog_path.h"

#include <QFileInfo>

#include "import/catalog/catalog_names.h"
#include "import/catalog/gdal_open.h"

namespace tarvik::catalog {

SourceItem SplitCatalogPath(const QString& catalogPath) {
    QString path = catalogPath;
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    if (KindOfPath(path) != PathKind::Missing) return {path, QString()};
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0;
         slash = path.lastIndexOf(u'/', slash - 1)) {
        const QString prefix = path.left(slash);
        const PathKind kind = KindOfPath(prefix);
        // Anything but a folder counts, a FIFO too, so that it is refused as
        // the source rather than taken for a missing folder.
        const bool notFolder = kind == PathKind::File || kind == PathKind::Other;
        if (notFolder ||
            (kind == PathKind::Folder && IsGeodatabaseFolderName(QFileInfo(prefix).fileName())))
            return {prefix, path.mid(slash + 1)};
        // Nothing below a plain folder that exists is inside a container.
        if (kind != PathKind::Missing) break;
    }
    return {path, QString()};
}

bool IsPlainFolder(const SourceItem& parts) {
    return parts.item.isEmpty() && KindOfPath(parts.source) == PathKind::Folder &&
           !IsGeodatabaseFolderName(QFileInfo(parts.source).fileName());
}

}  // namespace tarvik::catalog
