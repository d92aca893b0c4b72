#include "import/csv/csv_layer_extent.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/geojson/padded_text.h"

namespace tarvik::csv {
namespace {

using Outcome = CsvTextExtent::Outcome;

// GDAL's driver refuses a line longer than this unless told otherwise.
constexpr long kDefaultMaxLineBytes = 10'000'000;

// `suffix` in lower case.
bool EndsWith(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

// The one plain file GDAL reads the layer from, or empty: a folder of
// several CSV files, a file of column types beside it (which may make any
// column the geometry) and GDAL's virtual files are GDAL's to read.
std::string TextFile(GDALDataset& dataset) {
    GDALDriver* driver = dataset.GetDriver();
    if (driver == nullptr || !EQUAL(driver->GetDescription(), "CSV")) return {};
    const CPLStringList files(dataset.GetFileList());
    std::string text;
    for (int i = 0; i < files.size(); ++i) {
        const std::string_view file = files[i];
        if (EndsWith(file, ".csvt")) return {};
        if (!EndsWith(file, ".csv")) continue;
        if (!text.empty()) return {};
        text = file;
    }
    if (text.rfind("/vsi", 0) == 0) return {};
    // GDAL looks for the types file by name, whether or not it lists it.
    const std::string stem = text.substr(0, text.size() - 4);
    for (const char* suffix : {".csvt", ".CSVT"}) {
        VSIStatBufL status;
        if (VSIStatL((stem + suffix).c_str(), &status) == 0) return {};
    }
    return text;
}

// GDAL names a column whose header is empty after its place.
bool SameField(const std::string& header, const char* gdal, int index) {
    return header == gdal || (header.empty() && "field_" + std::to_string(index + 1) == gdal);
}

std::size_t MaxLineBytes() {
    const char* set = CPLGetConfigOption("OGR_CSV_MAX_LINE_SIZE", nullptr);
    const long bytes = set == nullptr ? kDefaultMaxLineBytes : std::atol(set);
    return bytes <= 0 ? 0 : std::size_t(bytes);
}

}  // namespace

CsvTextExtent ReadLayerCsvExtent(GDALDataset& dataset, OGRLayer& layer, const CsvColumnNames& names,
                                 const std::function<bool(double)>& share) {
    const CsvTextExtent inconsistent{Outcome::Inconsistent, {}, {}, {}};
    const std::string path = TextFile(dataset);
    if (path.empty()) return inconsistent;
    const OGRFeatureDefn& definition = *layer.GetLayerDefn();
    if (definition.GetGeomFieldCount() != 1) return inconsistent;

    // Read with pread, never mapped: a file cut short meanwhile is refused,
    // not a fault.
    PaddedText text(path, 0);
    if (!text.isOpen()) return inconsistent;
    const std::size_t maxLineBytes = MaxLineBytes();
    CsvTextExtent read = inconsistent;
    try {
        const std::optional<CsvHeader> header = ReadCsvHeader(text, maxLineBytes);
        if (!header || int(header->fields.size()) != definition.GetFieldCount())
            return inconsistent;
        for (int i = 0; i < definition.GetFieldCount(); ++i)
            if (!SameField(header->fields[std::size_t(i)], definition.GetFieldDefn(i)->GetNameRef(),
                           i))
                return inconsistent;
        const std::optional<CsvGeometryColumns> columns = FindGeometryColumns(*header, names);
        if (!columns) return inconsistent;
        const OGRwkbGeometryType type = definition.GetGeomFieldDefn(0)->GetType();
        const OGRwkbGeometryType expected =
            columns->kind == CsvGeometryColumns::Kind::Points ? wkbPoint : wkbUnknown;
        if (type != expected) return inconsistent;
        read = ReadCsvRecords(text, *header, *columns, maxLineBytes, share);
    } catch (const TextReadFailure&) {
        return inconsistent;
    }
    // A file that grew while it was read has records this read did not
    // see: GDAL's scan reads it as it is now.
    struct stat now {};
    if (read.outcome != Outcome::Cancelled &&
        (::stat(path.c_str(), &now) != 0 || std::size_t(now.st_size) != text.size()))
        return inconsistent;
    return read;
}

}  // namespace tarvik::csv
