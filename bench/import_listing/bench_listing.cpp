// Times the catalog dialog listing a folder of many files: from constructing
// the dialog on the folder until its model is filled, and until the dialog
// has been shown and laid out. Prints every run and the medians.
//
// usage: bench_import_listing [FILES [RUNS]]   (defaults 10000 and 7)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "import/catalog/catalog.h"
#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"

namespace {

// A mix like a data folder's: shapefiles with their side files, other
// vector and raster formats, layer files and plain documents.
constexpr const char* kSuffixes[] = {".shp", ".shx", ".dbf",     ".prj",  ".cpg", ".gpkg",
                                     ".tif", ".tfw", ".geojson", ".lyrx", ".qlr", ".csv",
                                     ".txt", ".pdf", ".jpg",     ".xml"};
constexpr int kFolders = 20;

bool MakeFolder(const QString& path, int files) {
    const QDir dir(path);
    for (int i = 0; i < kFolders; ++i) {
        const QString name = QStringLiteral("folder%1%2")
                                 .arg(i, 2, 10, QLatin1Char('0'))
                                 .arg(i % 5 == 0 ? QStringLiteral(".gdb") : QString());
        if (!dir.mkdir(name)) return false;
    }
    constexpr int kKinds = sizeof(kSuffixes) / sizeof(kSuffixes[0]);
    for (int i = 0; i < files; ++i) {
        // Side files share their shapefile's name, as on disk.
        const int kind = i % kKinds;
        const QString name = QStringLiteral("item%1%2")
                                 .arg(i / kKinds * kKinds, 6, 10, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(kSuffixes[kind]));
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("not really data\n") < 0) return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    if (files <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: %s [FILES [RUNS]]\n", argv[0]);
        return 2;
    }

    QTemporaryDir folder;
    if (!folder.isValid() || !MakeFolder(folder.path(), files)) {
        std::fprintf(stderr, "cannot make the folder in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    std::printf("%d files and %d folders in %s, %d runs\n", files, kFolders,
                qPrintable(folder.path()), runs);

    std::vector<double> listed, filled, shown;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        // The catalog's own share: the listing without any widget.
        timer.start();
        const std::size_t entries = tarvik::catalog::ListFolder(folder.path()).size();
        listed.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        tarvik::import::CatalogDialog dialog(nullptr, folder.path());
        const double filledMs = timer.nsecsElapsed() / 1e6;
        dialog.show();
        QApplication::processEvents();
        const double shownMs = timer.nsecsElapsed() / 1e6;
        if (dialog.location().path != folder.path()) {
            std::fprintf(stderr, "the dialog did not open the folder\n");
            return 1;
        }
        filled.push_back(filledMs);
        shown.push_back(shownMs);
        std::printf(
            "run %d: %zu entries listed alone in %.1f ms; dialog with %d items filled in "
            "%.1f ms, shown in %.1f ms\n",
            run + 1, entries, listed.back(), dialog.model().rowCount(), filledMs, shownMs);
    }
    std::printf(
        "median: listing alone %.1f ms; dialog filled in %.1f ms, shown in %.1f ms "
        "(target: well under 1000 ms)\n",
        Median(listed), Median(filled), Median(shown));
    return 0;
}
