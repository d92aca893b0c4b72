// Prints the extent ReadGeoJsonExtent finds in a file, in ogrinfo's layout,
// so run.sh can time it and compare the two tools' answers.
//   bench_geojson_extent [--threads N] FILE     (N = 0: one per usable CPU)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/geojson/geojson_extent.h"

int main(int argc, char** argv) {
    tarvik::GeoJsonReadOptions options;
    if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
        options.threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_geojson_extent [--threads N] FILE\n");
        return 2;
    }
    const tarvik::GeoJsonExtentResult result = tarvik::ReadGeoJsonExtent(
        argv[1], [](double) { return true; }, options);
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
