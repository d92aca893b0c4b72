// Prints the extent ReadGeoJsonExtent finds in a file, in ogrinfo's layout,
// so run.sh can time it and compare the two tools' answers.
#include <cstdio>
#include <string>

#include "import/catalog/geojson_extent.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_geojson_extent FILE\n");
        return 2;
    }
    const tarvik::GeoJsonExtentResult result =
        tarvik::ReadGeoJsonExtent(argv[1], [](double) { return true; });
    using Status = tarvik::GeoJsonExtentResult::Status;
    if (result.status == Status::Extent) {
        std::printf("Extent: (%f, %f) - (%f, %f)\n", result.minX, result.minY, result.maxX,
                    result.maxY);
        return 0;
    }
    if (result.status == Status::NoGeometry) {
        std::printf("No geometry\n");
        return 0;
    }
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
}
