// Prints the envelope ReadExtent gives for the catalog path on the command
// line: "minX minY maxX maxY", or the failure's description on stderr.

#include <QString>
#include <cstdio>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CATALOG_PATH\n", argv[0]);
        return 2;
    }
    try {
        const auto envelope = tarvik::catalog::ReadExtent(QString::fromLocal8Bit(argv[1]),
                                                          [](double) { return true; });
        if (!envelope) return 1;
        std::printf("%.17g %.17g %.17g %.17g\n", envelope->minX, envelope->minY, envelope->maxX,
                    envelope->maxY);
        return 0;
    } catch (const tarvik::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
