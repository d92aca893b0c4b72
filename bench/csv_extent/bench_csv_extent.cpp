// Reads a CSV file's extent with the text reader alone, as Tarvik does
// after GDAL opened the layer: "minX minY maxX maxY", or why not.
//   bench_csv_extent [--threads N] FILE     (N = 0: one per CPU the process may use)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/csv/csv_text_extent.h"
#include "import/geojson/padded_text.h"

// Exit status 2 means a wrong command line and 1 a file that gave no extent; only the extent
// itself goes to stdout, so a script can compare that output without the timing.
int main(int argc, char** argv) {
    unsigned threads = 0;
    int at = 1;
    if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
        threads = unsigned(std::atoi(argv[2]));
        at = 3;
    }
    // FILE must be the last argument: with --threads, argc is 4 and at is 3; without it, argc is 2
    // and at is 1. A lone "--threads 4" leaves at 1 against 2 and ends here.
    if (at != argc - 1) {
        std::fprintf(stderr, "usage: %s [--threads N] FILE\n", argv[0]);
        return 2;
    }
    tarvik::PaddedText text(std::string(argv[at]), 0);
    // The header is read only from an open text, so a file that cannot be opened and one without a
    // usable header end in the same message.
    const auto header = text.isOpen() ? tarvik::csv::ReadCsvHeader(text, 0) : std::nullopt;
    if (!header) {
        std::fprintf(stderr, "not a plain CSV file\n");
        return 1;
    }
    const tarvik::csv::CsvColumnNames names{
        {"x", "lon", "long", "lng", "longitude", "easting", "x_coord", "xcoord", "point_x"},
        {"y", "lat", "latitude", "northing", "y_coord", "ycoord", "point_y"},
        {"wkt", "geom", "geometry", "the_geom", "wkt_geom"}};
    const auto columns = tarvik::csv::FindGeometryColumns(*header, names);
    if (!columns) {
        std::fprintf(stderr, "no one geometry column\n");
        return 1;
    }
    // The clock starts after the header and columns are settled, so the figure covers
    // ReadCsvRecords alone.
    const auto start = std::chrono::steady_clock::now();
    const tarvik::csv::CsvTextExtent read = tarvik::csv::ReadCsvRecords(
        text, *header, *columns, 0, [](double) { return true; }, threads);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (read.outcome != tarvik::csv::CsvTextExtent::Outcome::Found) {
        std::fprintf(stderr, "no extent (outcome %d)\n", int(read.outcome));
        return 1;
    }
    std::printf("%.17g %.17g %.17g %.17g\n", read.bounds.minX, read.bounds.minY, read.bounds.maxX,
                read.bounds.maxY);
    std::fprintf(stderr, "records read in %.4f s\n", seconds);
    return 0;
}
