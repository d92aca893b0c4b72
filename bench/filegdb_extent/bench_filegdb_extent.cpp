// Prints the extent the table reader finds in one .gdbtable (and the
// .gdbtablx beside it) with every digit, so run.sh can time it and compare
// it with GDAL's scan.
//   bench_filegdb_extent FILE.gdbtable
#include <cstdio>

#include "import/filegdb/filegdb_extent.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_filegdb_extent FILE.gdbtable\n");
        return 2;
    }
    using Outcome = tarvik::catalog::FileGdbTableExtent::Outcome;
    const tarvik::catalog::FileGdbTableExtent result = tarvik::catalog::ReadFileGdbTableFiles(
        QString::fromLocal8Bit(argv[1]), [](double) { return true; });
    switch (result.outcome) {
        case Outcome::Found:
            std::printf("%.17g %.17g %.17g %.17g\n", result.extent.MinX, result.extent.MinY,
                        result.extent.MaxX, result.extent.MaxY);
            return 0;
        case Outcome::NoShapes:
            std::printf("no geometries\n");
            return 0;
        case Outcome::Inconsistent:
        case Outcome::Cancelled:
            break;
    }
    std::fprintf(stderr, "the table is left to GDAL\n");
    return 1;
}
