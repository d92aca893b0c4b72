/*
 * Judges files and folders from their names alone and puts entries in listing order. The kinds
 * come from the formats table through FormatOfName, and the sidecar and hidden-file tests compare
 * endings without regard to case.
 */
#include "import/catalog/catalog_names.h"

#include <QLatin1StringView>
#include <algorithm>
#include <array>

#include "import/catalog/formats.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

bool EndsWith(const QString& fileName, QLatin1StringView ending) {
    return fileName.endsWith(ending, Qt::CaseInsensitive);
}

}  // namespace

EntryKind KindOfFileName(const QString& fileName) {
    const Format* format = FormatOfName(fileName, false);
    return format != nullptr ? format->kind : EntryKind::File;
}

bool IsGeodatabaseFolderName(const QString& folderName) {
    const Format* format = FormatOfName(folderName, true);
    // The kind is tested too, so a folder format of another kind in the table does not count.
    return format != nullptr && format->kind == EntryKind::Container;
}

EntryKind KindOfFolderName(const QString& folderName) {
    return IsGeodatabaseFolderName(folderName) ? EntryKind::Container : EntryKind::Folder;
}

bool IsLayerFileName(const QString& fileName) {
    return KindOfFileName(fileName) == EntryKind::LayerFile;
}

std::optional<QString> ShapefileSidecarBase(const QString& fileName) {
    static constexpr std::array kEndings = {".shp.xml"_L1, ".shx"_L1, ".dbf"_L1, ".prj"_L1,
                                            ".cpg"_L1,     ".sbn"_L1, ".sbx"_L1, ".qix"_L1};
    // No ending here is the tail of another, so their order does not matter. "Roads.SHP.XML" gives
    // "roads"; a file named just ".dbf" has no base and is no sidecar.
    for (QLatin1StringView ending : kEndings) {
        if (EndsWith(fileName, ending) && fileName.size() > ending.size())
            return fileName.chopped(ending.size()).toLower();
    }
    return std::nullopt;
}

void SortByName(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
    std::sort(first, last, [](const Entry& a, const Entry& b) {
        // std::sort may reorder equal items, so "Roads" and "roads" need the second comparison to
        // land in a fixed order.
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
}

bool IsAlwaysHidden(const QString& fileName) {
    return EndsWith(fileName, ".aux.xml"_L1) || EndsWith(fileName, ".ovr"_L1);
}

}  // namespace tarvik::catalog
