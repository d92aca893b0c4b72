/*
 * Builds the places in display order: home and root, the other mounted volumes, the databases,
 * then the last pick if there is one.
 */
#include "import/dialog/catalog_places.h"

#include <QCoreApplication>
#include <QDir>
#include <QStorageInfo>

#include "import/postgis/database.h"

namespace tarvik::import {

std::vector<Place> CatalogPlaces(const QString& lastPickFolder) {
    // A free function has no tr() of its own, so the translation context is spelled out.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("tarvik::import::CatalogPlaces", text);
    };
    std::vector<Place> places = {{tr("Home"), QDir::homePath()},
                                 {tr("File system"), QDir::rootPath()}};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // The root volume is already listed as "File system".
        if (!volume.isValid() || !volume.isReady() || volume.isRoot()) continue;
        places.push_back({volume.displayName(), volume.rootPath()});
    }
    places.push_back({tr("Databases"), catalog::DatabasesPath()});
    if (!lastPickFolder.isEmpty()) places.push_back({tr("Last pick"), lastPickFolder});
    return places;
}

}  // namespace tarvik::import
