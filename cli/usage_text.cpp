/*
 * Holds the fixed texts that --help and --version print. They are plain literals with no tie to
 * the code that parses options, so a new or changed option, default or exit status has to be
 * carried over here by hand.
 */
#include "cli/usage_text.h"

namespace tarvik::cli {

QString UsageText() {
    // The compiler joins the adjacent literals into one, so each line needs its own \n. Option
    // descriptions start after 27 characters, and continuation lines are padded to match; the
    // longer --extent line is the exception.
    return QStringLiteral(
        "Usage: tarvik                 start the window\n"
        "       tarvik analyze [OPTIONS] DATASET...\n"
        "       tarvik analyze [OPTIONS] --extent MINX,MINY,MAXX,MAXY\n"
        "       tarvik inventory [--format csv|json] FOLDER\n"
        "       tarvik --help | --version\n"
        "\n"
        "analyze reads the true extent of the first dataset as Import does and widens it\n"
        "with every other dataset as Add does, applies the buffer and the accuracy, and\n"
        "prints the analysis report that Save appends.\n"
        "  --accuracy A             the accuracy, as typed into the window\n"
        "  --finest                 the finest accuracy at which the extent fits (Finest Fit)\n"
        "  --reproject              read data in another coordinate system into the first\n"
        "                           dataset's, vertex by vertex (the window's Reproject)\n"
        "  --buffer B               an isotropic buffer\n"
        "  --buffer-nesw N,E,S,W    an anisotropic buffer: north, east, south, west\n"
        "  --extent MINX,MINY,MAXX,MAXY   a typed extent in place of datasets\n"
        "  --append FILE            also append the report to FILE, as Save does\n"
        "  --format text|json|gdal-options\n"
        "                           the report (default), the analysis as JSON, or the\n"
        "                           GDAL layer creation options alone\n"
        "\n"
        "inventory lists every dataset in FOLDER, its subfolders and its containers\n"
        "with its kind, feature count, coordinate system, true extent and the finest\n"
        "accuracy at which that extent fits; --format csv (default) or json.\n"
        "\n"
        "Exit status: 0 when everything fits its domain, 1 when an extent does not fit,\n"
        "2 for bad usage or a dataset or file that cannot be read or written.\n");
}

// TARVIK_VERSION must expand to a quoted string, since it is joined to its neighbours at compile
// time: "1.0.0" gives "tarvik 1.0.0" and a line break, while a bare 1.0.0 would not compile.
QString VersionText() { return QStringLiteral("tarvik " TARVIK_VERSION "\n"); }

}  // namespace tarvik::cli
