// Prints the extent ReadGeoJsonSeqExtent finds in a file, in ogrinfo's
// layout, so run.sh can time it and compare the answers of the tools.
//   bench_geojsonseq_extent [--threads N] FILE     (N = 0: one per usable CPU)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/geojsonseq/geojsonseq_extent.h"

int main(int argc, char** argv) {
    tarvik::GeoJsonSeqReadOptions options;
    if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
        options.threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_geojsonseq_extent [--threads N] FILE\n");
        return 2;
    }
    const tarvik::GeoJsonExtentResult result = tarvik::ReadGeoJsonSeqExtent(
        argv[1], [](double) { return true; }, options);
    using Status = tarvik::GeoJsonExtentResult::Status;
    switch (result.status) {
        case Status::Extent:
            std::printf("Extent: (%f, %f) - (%f, %f)\n", result.minX, result.minY, result.maxX,
                        result.maxY);
            return 0;
        case Status::NoGeometry:
            std::printf("No geometry\n");
            return 0;
        case Status::LeftToGdal:
            // Timing the fallback would time another reader.
            std::fprintf(stderr, "not read here: left to the GeoJSON reader\n");
            return 1;
        case Status::Cancelled:
        case Status::Failed:
            break;
    }
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
}
