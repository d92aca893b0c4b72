// Prints the extent ReadGeopackageBlobs finds in one table, in the layout
// of `ogrinfo -sql "SELECT MIN(ST_MinX(geom)), ..."`'s row, so run.sh can
// time it and compare the two tools' answers.
//   bench_geopackage_extent [--threads N] FILE TABLE [COLUMN]   (N = 0: one per usable CPU)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "import/geopackage/geopackage_blobs.h"

int main(int argc, char** argv) {
    unsigned threads = 0;
    if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
        threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_geopackage_extent [--threads N] FILE TABLE [COLUMN]\n");
        return 2;
    }
    using namespace tarvik::geopackage;
    const GeopackageBlobs result = ReadGeopackageBlobs(
        {argv[1], argv[2], argc == 4 ? argv[3] : "geom"}, [](double) { return true; }, threads);
    switch (result.outcome) {
        case GeopackageBlobs::Outcome::Found:
            std::printf("%.17g %.17g %.17g %.17g\n", result.bounds.x.min, result.bounds.y.min,
                        result.bounds.x.max, result.bounds.y.max);
            return 0;
        case GeopackageBlobs::Outcome::NoGeometries:
            std::printf("No geometry\n");
            return 0;
        default:
            std::fprintf(stderr, "not read: outcome %d\n", static_cast<int>(result.outcome));
            return 1;
    }
}
