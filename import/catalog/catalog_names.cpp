#include "import/catalog/catalog_names.h"

#include <QLatin1StringView>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

// The part after the last dot, lower case; empty when there is none.
QString Suffix(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool In(const QString& suffix, std::initializer_list<QLatin1StringView> suffixes) {
    return std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end();
}

bool EndsWith(const QString& fileName, QLatin1StringView ending) {
    return fileName.endsWith(ending, Qt::CaseInsensitive);
}

}  // namespace

EntryKind KindOfFileName(const QString& fileName) {
    const QString suffix = Suffix(fileName);
    if (suffix.isEmpty()) return EntryKind::File;
    if (In(suffix, {"lyrx"_L1, "qlr"_L1, "lyr"_L1})) return EntryKind::LayerFile;
    if (In(suffix, {"gpkg"_L1, "sqlite"_L1, "spatialite"_L1, "mdb"_L1}))
        return EntryKind::Container;
    if (In(suffix, {"shp"_L1, "dbf"_L1, "geojson"_L1, "json"_L1, "geojsonl"_L1, "geojsons"_L1,
                    "topojson"_L1, "kml"_L1, "kmz"_L1, "gml"_L1, "gpx"_L1, "csv"_L1, "tsv"_L1,
                    "tab"_L1, "mif"_L1, "dxf"_L1, "dgn"_L1, "fgb"_L1, "e00"_L1}))
        return EntryKind::Layer;
    if (In(suffix, {"tif"_L1, "tiff"_L1, "img"_L1, "jp2"_L1, "j2k"_L1, "asc"_L1, "vrt"_L1, "ecw"_L1,
                    "sid"_L1, "dem"_L1, "dt0"_L1, "dt1"_L1, "dt2"_L1, "nc"_L1, "bil"_L1, "grd"_L1,
                    "hgt"_L1}))
        return EntryKind::Raster;
    return EntryKind::File;
}

bool IsGeodatabaseFolderName(const QString& folderName) {
    return EndsWith(folderName, ".gdb"_L1) && folderName.size() > 4;
}

bool IsLayerFileName(const QString& fileName) {
    return KindOfFileName(fileName) == EntryKind::LayerFile;
}

std::optional<QString> ShapefileSidecarBase(const QString& fileName) {
    static constexpr std::array kEndings = {".shp.xml"_L1, ".shx"_L1, ".dbf"_L1, ".prj"_L1,
                                            ".cpg"_L1,     ".sbn"_L1, ".sbx"_L1, ".qix"_L1};
    for (QLatin1StringView ending : kEndings) {
        if (EndsWith(fileName, ending) && fileName.size() > ending.size())
            return fileName.chopped(ending.size()).toLower();
    }
    return std::nullopt;
}

void SortByName(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
    std::sort(first, last, [](const Entry& a, const Entry& b) {
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
}

bool IsAlwaysHidden(const QString& fileName) {
    return EndsWith(fileName, ".aux.xml"_L1) || EndsWith(fileName, ".ovr"_L1);
}

}  // namespace tarvik::catalog
