// Prints the envelope the catalog reads for the path on the command line:
// "minX minY maxX maxY", or the failure's description on stderr. With a
// second argument (a system's code or definition) the data are read into
// that system, every vertex transformed, as Import's Reproject reads them.

#include <QString>
#include <cstdio>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/system_database.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s CATALOG_PATH [SYSTEM]\n", argv[0]);
        return 2;
    }
    try {
        std::optional<tarvik::CoordinateSystem> system;
        if (argc == 3) {
            system = tarvik::catalog::SystemFromDefinition(QString::fromLocal8Bit(argv[2])).system;
            if (!system) {
                std::fprintf(stderr, "unknown system %s\n", argv[2]);
                return 2;
            }
        }
        const auto read = tarvik::catalog::ReadDatasetExtent(
            QString::fromLocal8Bit(argv[1]), [](double) { return true; }, system);
        if (!read) return 1;
        const tarvik::catalog::Extent* envelope = &read->extent;
        std::printf("%.17g %.17g %.17g %.17g\n", envelope->minX, envelope->minY, envelope->maxX,
                    envelope->maxY);
        return 0;
    } catch (const tarvik::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
