// A table of ten million points: the true extent is the server's
// ST_Extent, and Cancel or a lost connection ends the scan at once.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <thread>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/postgis/postgis_connection.h"
#include "tests/postgis/test_cluster.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

// Each test's reads go by a name of their own: ctest runs them side by side.
// libpq is pointed at the cluster first, before any thread of the test reads.
QString Points(const char* reader) {
    testing::Cluster();
    return u"PG:service=big application_name=%1|public.points"_s.arg(QString::fromLatin1(reader));
}

using testing::Administer;
using testing::ScanRunning;

TEST(PostgisLargeTable, TheExtentIsTheServersStExtentOverEveryRow) {
    const std::vector<Row> server = Administer(
        "SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e)"
        " FROM (SELECT ST_Extent(geom) FROM points) AS s(e)");
    const std::optional<DatasetExtent> read = ReadDatasetExtent(Points("whole"), {});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->extent, (Extent{server[0][0]->toDouble(), server[0][1]->toDouble(),
                                    server[0][2]->toDouble(), server[0][3]->toDouble()}));
    // The rows as generated: never the estimate of the table's statistics.
    EXPECT_EQ(read->extent, (Extent{400000, 5500000, 400000 + 99999 * 1.5, 5500000 + 100 * 2.25}));
}

TEST(PostgisLargeTable, CancelEndsTheQueryOnTheServerWithinASecond) {
    std::atomic<bool> cancel = false;
    QElapsedTimer sinceCancel;
    const QString points = Points("cancelled");
    auto read = std::async(std::launch::async, [&] {
        return ReadDatasetExtent(points, [&](double) { return !cancel.load(); });
    });
    QElapsedTimer waited;
    waited.start();
    while (!ScanRunning("cancelled") && waited.elapsed() < 20000 &&
           read.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    }
    if (read.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        QString outcome = u"an extent"_s;
        try {
            if (!read.get()) outcome = u"no extent"_s;
        } catch (const Failure& failure) {
            outcome = failure.description();
        }
        FAIL() << "the read ended before its scan was seen, with " << outcome.toStdString()
               << " after " << waited.elapsed() << " ms";
    }
    ASSERT_TRUE(ScanRunning("cancelled")) << "the scan never started";
    sinceCancel.start();
    cancel = true;
    ASSERT_EQ(read.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_FALSE(ScanRunning("cancelled"));  // cancelled there, not only left behind
}

TEST(PostgisLargeTable, AConnectionTerminatedDuringTheReadSaysSo) {
    const QString points = Points("terminated");
    auto read = std::async(std::launch::async, [&] {
        try {
            ReadDatasetExtent(points, {});
        } catch (const Failure& failure) {
            return failure.description();
        }
        return u"no failure"_s;
    });
    QElapsedTimer waited;
    waited.start();
    while (!ScanRunning("terminated") && waited.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Administer(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
        " WHERE application_name = 'terminated'");
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const QString message = read.get();
    EXPECT_TRUE(message.startsWith(
        u"Cannot read PG:service=big application_name=terminated|public.points: "_s))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u"terminating connection due to administrator command"_s) ||
                message.contains(u"server closed the connection unexpectedly"_s))
        << message.toStdString();
}

}  // namespace
}  // namespace tarvik::catalog
