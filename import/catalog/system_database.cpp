/*
 * Lists the systems of PROJ's database for a search by code or name, and turns a typed definition
 * into a described coordinate system. The list is read at the first search or call for it and then
 * kept unchanged, so the pointers a search returns stay valid. A typed definition does not go
 * through the list: GDAL parses it.
 */
#include "import/catalog/system_database.h"

#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <QStringList>
#include <memory>

#include "import/catalog/gdal_open.h"
#include "import/catalog/spatial_reference.h"
#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {
namespace {

struct InfoListDestroyer {
    // Frees the array with its entries and their strings, which is why the loop below copies each
    // string.
    void operator()(OSRCRSInfo** list) const { OSRDestroyCRSInfoList(list); }
};

std::vector<SystemEntry> ReadPlanningSystems() {
    EnsureGdalDrivers();
    GdalErrorCapture quiet;
    int count = 0;
    const std::unique_ptr<OSRCRSInfo*, InfoListDestroyer> list(
        OSRGetCRSInfoListFromDatabase(nullptr, nullptr, &count));
    std::vector<SystemEntry> entries;
    for (int i = 0; list && i < count; ++i) {
        const OSRCRSInfo& info = *list.get()[i];
        const bool projected = info.eType == OSR_CRS_TYPE_PROJECTED;
        // Leaves out vertical, compound, geocentric and geographic 3D systems too.
        if (info.bDeprecated || (!projected && info.eType != OSR_CRS_TYPE_GEOGRAPHIC_2D)) continue;
        entries.push_back({QStringLiteral("%1:%2").arg(QString::fromUtf8(info.pszAuthName),
                                                       QString::fromUtf8(info.pszCode)),
                           QString::fromUtf8(info.pszName),
                           info.pszAreaName ? QString::fromUtf8(info.pszAreaName) : QString(),
                           projected});
    }
    return entries;
}

}  // namespace

const std::vector<SystemEntry>& PlanningSystems() {
    // Threads that call during the first read wait for it to end.
    static const std::vector<SystemEntry> systems = ReadPlanningSystems();
    return systems;
}

std::vector<const SystemEntry*> FindSystems(const QString& text, std::size_t limit) {
    const QString wanted = text.trimmed();
    // "utm 18n" gives two words, both found in "WGS 84 / UTM zone 18N". Blank text gives none, so
    // the first `limit` entries match.
    const QStringList words = wanted.split(u' ', Qt::SkipEmptyParts);
    std::vector<const SystemEntry*> found;
    for (const SystemEntry& entry : PlanningSystems()) {
        if (found.size() >= limit) break;
        if (entry.code.compare(wanted, Qt::CaseInsensitive) == 0) {
            // A code typed in full goes ahead of the partial matches found before it.
            found.insert(found.begin(), &entry);
            continue;
        }
        bool all = true;
        for (const QString& word : words) {
            // One word may match the name and another the code.
            all = all && (entry.name.contains(word, Qt::CaseInsensitive) ||
                          entry.code.contains(word, Qt::CaseInsensitive));
        }
        if (all) found.push_back(&entry);
    }
    return found;
}

DefinedSystem SystemFromDefinition(const QString& definition) {
    EnsureGdalDrivers();
    GdalErrorCapture quiet;
    OGRSpatialReference reference;
    // GDAL opens no file and no URL for a typed definition, and PROJ only
    // the grids of its own folders.
    const bool read =
        reference.SetFromUserInput(definition.trimmed().toUtf8().constData(),
                                   OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) ==
        OGRERR_NONE;
    std::optional<CoordinateSystem> system;
    if (read) system = DescribeSpatialReference(&reference);
    // Asked even when GDAL understood the text, so a system that names a refused file is not
    // handed out.
    if (QString refusal = quiet.projRefusal(); !refusal.isEmpty()) {
        refusal[0] = refusal[0].toUpper();
        return {std::nullopt, refusal};
    }
    // Text GDAL did not understand leaves both empty.
    return {system, {}};
}

}  // namespace tarvik::catalog
