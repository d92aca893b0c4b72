/*
 * GoogleTest finds these printers and the equality operator by argument-dependent lookup, which is
 * why they sit in the catalog's own namespace.
 */
#include "tests/import_catalog/catalog_test_support.h"

#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tarvik::catalog {

void PrintTo(const Extent& e, std::ostream* out) {
    // Seventeen significant digits tell any two different doubles apart. The longest number takes
    // 24 characters, so four of them with braces and separators need 104, well within the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "{%.17g, %.17g, %.17g, %.17g}", e.minX, e.minY, e.maxX,
                  e.maxY);
    *out << text;
}

void PrintTo(EntryKind kind, std::ostream* out) {
    // Indexed by the enumerator's value, so the names must keep the order of the enumerators.
    static const char* const kNames[] = {
        "Folder", "Container", "FeatureDataset", "Layer", "Raster", "LayerFile", "File"};
    *out << kNames[static_cast<int>(kind)];
}

void PrintTo(PickKind kind, std::ostream* out) {
    static const char* const kNames[] = {"LayerFile", "Dataset", "Other"};
    *out << kNames[static_cast<int>(kind)];
}

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << '{' << entry.name.toStdString() << ", " << entry.catalogPath.toStdString() << ", ";
    PrintTo(entry.kind, out);
    *out << '}';
}

bool operator==(const Entry& a, const Entry& b) {
    return a.name == b.name && a.catalogPath == b.catalogPath && a.kind == b.kind;
}

}  // namespace tarvik::catalog

namespace tarvik::testing {}  // namespace tarvik::testing
