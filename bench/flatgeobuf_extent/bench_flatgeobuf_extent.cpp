// Prints the extent the FlatGeobuf features reader finds in a file, every
// bound to 17 digits, then the Z range when the layer has Z, so run.sh can
// time it and compare it with GDAL's exact scan; a file the reader leaves to
// GDAL is a failure here.
//   bench_flatgeobuf_extent FILE
#include <QString>
#include <cstdio>

#include "import/flatgeobuf/flatgeobuf_features.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_flatgeobuf_extent FILE\n");
        return 2;
    }
    using tarvik::catalog::FlatGeobufFeatures;
    const FlatGeobufFeatures result = tarvik::catalog::ReadFlatGeobufFile(
        QString::fromLocal8Bit(argv[1]), [](double) { return true; });
    if (result.outcome != FlatGeobufFeatures::Outcome::Found) {
        std::fprintf(stderr, "no extent of its own (outcome %d)\n", int(result.outcome));
        return 1;
    }
    const OGREnvelope& e = result.extent;
    std::printf("%.17g|%.17g|%.17g|%.17g", e.MinX, e.MinY, e.MaxX, e.MaxY);
    if (result.ranges.z) std::printf("|%.17g|%.17g", result.ranges.z->min, result.ranges.z->max);
    std::printf("\n");
    return 0;
}
