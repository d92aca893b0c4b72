// Times the catalog dialog listing a folder of many files, from constructing
// the dialog on the folder: until the dialog shows its first rows, and until
// the listing is complete; the longest the window spent on its events
// at a time meanwhile; and the listing alone, without widgets. Prints every run, the
// medians and the process's peak memory.
//
// usage: bench_import_listing [FILES [RUNS]]   (defaults 10000 and 7)

#include <sys/resource.h>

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

    std::vector<double> listed, shown, complete, stalls;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        // The catalog's own share: the listing without any widget.
        timer.start();
        const std::size_t entries = tarvik::catalog::ListFolder(folder.path()).size();
        listed.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        tarvik::import::CatalogDialog dialog(nullptr, folder.path());
        const int firstRows = dialog.model().rowCount();
        dialog.show();
        QApplication::processEvents();
        shown.push_back(timer.nsecsElapsed() / 1e6);
        double stall = 0;
        while (dialog.listing()) {
            const qint64 before = timer.nsecsElapsed();
            QApplication::processEvents();
            stall = std::max(stall, (timer.nsecsElapsed() - before) / 1e6);
        }
        complete.push_back(timer.nsecsElapsed() / 1e6);
        stalls.push_back(stall);
        if (dialog.location().path != folder.path() ||
            static_cast<std::size_t>(dialog.model().rowCount()) != entries) {
            std::fprintf(stderr, "the dialog did not list the folder\n");
            return 1;
        }
        std::printf(
            "run %d: %zu entries listed alone in %.1f ms; dialog showed its first %d rows in "
            "%.1f ms, all in %.1f ms, longest event %.1f ms\n",
            run + 1, entries, listed.back(), firstRows, shown.back(), complete.back(), stall);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "median: listing alone %.1f ms; first rows shown in %.1f ms (target 200 ms), listing "
        "complete in %.1f ms, longest event %.1f ms; peak memory %.1f MiB\n",
        Median(listed), Median(shown), Median(complete), Median(stalls),
        static_cast<double>(usage.ru_maxrss) / 1024);
    return 0;
}
