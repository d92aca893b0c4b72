// GDAL's complaints reach the user as a Failure's description and never
// the terminal.

#include <cpl_conv.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using testing::SharedFixtures;

// Everything written to file descriptor 2 while `action` runs.
QByteArray StderrDuring(const std::function<void()>& action) {
    QTemporaryFile capture;
    // This text is not empty, so a test that expects silence fails when nothing could be captured.
    if (!capture.open()) return "cannot capture stderr";
    // Sends text already buffered to the real stderr, so it is not counted as output of the
    // action.
    std::fflush(stderr);
    const int saved = dup(2);
    // Redirecting the descriptor, not the stream, also catches libraries that write to it
    // directly.
    dup2(capture.handle(), 2);
    action();
    // Must come before the descriptor is restored, or buffered output would miss the capture.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // A second open by name reads from the start, while the capture's own position has moved with
    // the writes.
    QFile written(capture.fileName());
    written.open(QIODevice::ReadOnly);
    return written.readAll();
}

TEST(GdalMessages, TruncatedGeopackageFailsQuietlyWithGdalsText) {
    const QString path = SharedFixtures().truncatedGeopackage;
    // Debug output must stay quiet too.
    CPLSetConfigOption("CPL_DEBUG", "ON");
    QString description;
    const QByteArray printed = StderrDuring([&] {
        try {
            ReadExtent(path, {});
        } catch (const Failure& failure) {
            description = failure.description();
        }
        // Whether this fails does not matter here, only that it prints nothing.
        try {
            ReadDetails(path);
        } catch (const Failure&) {
        }
        Identify(path);
        IsBrowsable(path);
        ReadExtent(SharedFixtures().shapefile, {});
    });
    // A null value unsets the option, so later tests run without debug output.
    CPLSetConfigOption("CPL_DEBUG", nullptr);
    EXPECT_EQ(description,
              QStringLiteral("Cannot read %1: database disk image is malformed").arg(path));
    EXPECT_EQ(printed.toStdString(), "");
}

}  // namespace
}  // namespace tarvik::catalog
