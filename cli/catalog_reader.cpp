/*
 * Forwards the three calls of the dataset reader to the catalog functions on the calling thread.
 */
#include "cli/catalog_reader.h"

namespace tarvik::cli {

catalog::Pick CatalogReader::Identify(const QString& catalogPath) {
    return catalog::Identify(catalogPath);
}

std::optional<catalog::DatasetExtent> CatalogReader::ReadExtent(
    const QString& catalogPath, const std::optional<CoordinateSystem>& planIn) {
    // Kept before returning, an empty result included, so it replaces that of the dataset before.
    lastRead_ = catalog::ReadDatasetExtent(
        catalogPath, [](double) { return true; }, planIn);
    return lastRead_;
}

bool CatalogReader::SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) {
    return catalog::SameCoordinateSystem(one.key, other.key);
}

}  // namespace tarvik::cli
