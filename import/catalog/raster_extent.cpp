/*
 * Puts a raster's pixel corners through its geotransform and keeps the smallest and largest x and
 * y, giving nothing for a dataset without bands.
 */
#include "import/catalog/raster_extent.h"

#include <algorithm>
#include <cmath>

namespace tarvik::catalog {

Extent CornerBoundingBox(const double (&t)[6], int columns, int rows) {
    const auto x = [&t](double column, double row) { return t[0] + column * t[1] + row * t[2]; };
    const auto y = [&t](double column, double row) { return t[3] + column * t[4] + row * t[5]; };
    // Rotation can put an extreme at any corner, so all four count: with t = {0, 1, 1, 0, -1, 1}
    // and 10 by 10 pixels, x peaks at 20 in (10, 10) but y at 10 in (0, 10).
    const double xs[4] = {x(0, 0), x(columns, 0), x(0, rows), x(columns, rows)};
    const double ys[4] = {y(0, 0), y(columns, 0), y(0, rows), y(columns, rows)};
    const auto [minX, maxX] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [minY, maxY] = std::minmax_element(std::begin(ys), std::end(ys));
    return {*minX, *minY, *maxX, *maxY};
}

std::optional<Extent> RasterExtent(GDALDataset& raster) {
    double transform[6];
    if (raster.GetRasterCount() == 0 || raster.GetGeoTransform(transform) != CE_None)
        return std::nullopt;
    const Extent box =
        CornerBoundingBox(transform, raster.GetRasterXSize(), raster.GetRasterYSize());
    if (!std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) ||
        !std::isfinite(box.maxY))
        return std::nullopt;
    return box;
}

}  // namespace tarvik::catalog
