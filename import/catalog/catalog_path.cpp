#include "import/catalog/catalog_path.h"

#include <QFileInfo>

#include "import/catalog/catalog_names.h"

namespace tarvik::catalog {

SourceItem SplitCatalogPath(const QString& catalogPath) {
    QString path = catalogPath;
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    if (QFileInfo::exists(path)) return {path, QString()};
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0;
         slash = path.lastIndexOf(u'/', slash - 1)) {
        const QString prefix = path.left(slash);
        const QFileInfo info(prefix);
        if (info.isFile() || (info.isDir() && IsGeodatabaseFolderName(info.fileName())))
            return {prefix, path.mid(slash + 1)};
        // Nothing below a plain folder that exists is inside a container.
        if (info.exists()) break;
    }
    return {path, QString()};
}

bool IsPlainFolder(const SourceItem& parts) {
    const QFileInfo info(parts.source);
    return parts.item.isEmpty() && info.isDir() && !IsGeodatabaseFolderName(info.fileName());
}

}  // namespace tarvik::catalog
