// ListFolder: a folder's items by name alone; nothing is opened.

#include <QDir>
#include <QSet>

#include "import/catalog/catalog.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/file_name_bytes.h"
#include "import/catalog/formats.h"

namespace tarvik::catalog {

std::vector<Entry> ListFolder(const QString& folderPath) {
    const QDir dir(folderPath);
    const std::vector<FolderItem> infos = ReadFolderItems(folderPath);

    QSet<QString> shapefiles;  // base names, lower case
    for (const FolderItem& info : infos) {
        const QString& name = info.name;
        if (!info.isFolder && name.endsWith(QLatin1StringView(".shp"), Qt::CaseInsensitive))
            shapefiles.insert(name.chopped(4).toLower());
    }

    std::vector<Entry> folders;
    std::vector<Entry> files;
    for (const FolderItem& info : infos) {
        const QString& name = info.name;
        const QString path = dir.filePath(name);
        if (info.isFolder) {
            folders.push_back({name, path, KindOfFolderName(name), ItemTypeOfName(name, true), true,
                               std::nullopt, info.modified});
            continue;
        }
        if (IsAlwaysHidden(name)) continue;
        if (const auto base = ShapefileSidecarBase(name); base && shapefiles.contains(*base))
            continue;
        files.push_back({name, path, KindOfFileName(name), ItemTypeOfName(name, false), false,
                         info.size, info.modified});
    }

    SortByName(folders.begin(), folders.end());
    SortByName(files.begin(), files.end());
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

}  // namespace tarvik::catalog
