// ListFolder: a folder's items by name alone; nothing is opened.

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "import/catalog/catalog.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/catalog_names.h"

namespace tarvik::catalog {

std::vector<Entry> ListFolder(const QString& folderPath) {
    const QFileInfo folder(folderPath);
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        RaiseCannotRead(folderPath, folder.exists() ? QStringLiteral("the folder cannot be read")
                                                    : QStringLiteral("there is no such folder"));
    const QDir dir(folderPath);
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);

    QSet<QString> shapefiles;  // base names, lower case
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        if (!info.isDir() && name.endsWith(QLatin1StringView(".shp"), Qt::CaseInsensitive))
            shapefiles.insert(name.chopped(4).toLower());
    }

    std::vector<Entry> folders;
    std::vector<Entry> files;
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        const QString path = dir.filePath(name);
        if (info.isDir()) {
            folders.push_back({name, path, KindOfFolderName(name)});
            continue;
        }
        if (IsAlwaysHidden(name)) continue;
        if (const auto base = ShapefileSidecarBase(name); base && shapefiles.contains(*base))
            continue;
        files.push_back({name, path, KindOfFileName(name)});
    }

    SortByName(folders.begin(), folders.end());
    SortByName(files.begin(), files.end());
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

}  // namespace tarvik::catalog
