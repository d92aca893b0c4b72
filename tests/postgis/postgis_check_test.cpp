// Check Data on PostGIS tables: through the real program, a table, a schema
// picked whole and its password never said; and a Cancel ends the read on
// the server too.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <thread>

#include "analysis/failure.h"
#include "import/check_read/check_data.h"
#include "tests/cli/program_run.h"
#include "tests/postgis/test_cluster.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RunTarvik;

// parcels, keyed by id, holds a sliver that collapses at 0.001 and a square
// that stays; visits, without a key, a geography point in another system and
// a row without a geometry.
TEST(PostgisCheck, ATableAndASchemaThroughTheProgram) {
    testing::Cluster();
    const auto table = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--check"_s,
                                  u"PG:service=checks password=sEcReT-42|public.parcels"_s});
    ASSERT_TRUE(table.finished);
    EXPECT_EQ(table.exitCode, 0) << table.err.toStdString();
    EXPECT_TRUE(table.out.contains(
        "At 0.001: 1 of 2 features collapses, every vertex inside the domain\r\n"))
        << table.out.toStdString();
    EXPECT_FALSE(table.out.contains("sEcReT") || table.err.contains("sEcReT"))
        << table.out.toStdString() << table.err.toStdString();

    const auto schema =
        RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--check"_s, u"--format=json"_s,
                   u"--reproject"_s, u"PG:service=checks|public"_s});
    ASSERT_TRUE(schema.finished);
    EXPECT_EQ(schema.exitCode, 0) << schema.err.toStdString();
    const QJsonObject check =
        QJsonDocument::fromJson(schema.out).object().value(u"check"_s).toObject();
    EXPECT_EQ(check.value(u"features"_s).toInteger(), 3) << schema.out.toStdString();
    EXPECT_EQ(check.value(u"collapsed"_s).toInteger(), 1);
    const QJsonArray worst = check.value(u"worst"_s).toArray();
    ASSERT_FALSE(worst.isEmpty());
    EXPECT_EQ(worst[0].toObject().value(u"outcome"_s).toString(), u"collapses"_s);
    EXPECT_EQ(worst[0].toObject().value(u"featureId"_s).toInteger(), 11) << "its key";
    // The geography point, where it lies in the analysis's system, not in degrees.
    ASSERT_EQ(worst.size(), 2);
    const QJsonObject point = worst[1].toObject();
    EXPECT_EQ(point.value(u"dataset"_s).toString(), u"PG:service=checks|public.visits"_s);
    EXPECT_NEAR(point.value(u"where"_s).toObject().value(u"x"_s).toDouble(), 500000, 1);
    EXPECT_EQ(point.value(u"featureId"_s).toInteger(), 1) << "a table without a key: its row";
}

// The view's rows come slowly: a Cancel while the server fetches them ends
// the check with nothing, and the statement with it.
TEST(PostgisCheck, ACancelEndsTheFetchOnTheServer) {
    testing::Cluster();
    const char* reader = "check_cancel";
    catalog::CheckRequest request;
    request.catalogPaths = {u"PG:service=big application_name=%1|public.slow_points"_s.arg(
        QString::fromLatin1(reader))};
    request.grid.x = request.grid.y = check::AxisGrid{0, 1000, 0.01};
    request.grid.accuracyText = u"0.001"_s;
    std::atomic<bool> cancel{false};
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        QElapsedTimer waited;
        waited.start();
        while (!seen && waited.elapsed() < 20000) {
            seen = testing::FetchRunning(reader);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        cancel = true;
    });
    std::optional<check::CheckSummary> summary;
    try {
        summary = catalog::CheckData(request, [&](double) { return !cancel; });
    } catch (const Failure& failure) {
        ADD_FAILURE() << failure.description().toStdString();
    }
    watcher.join();
    ASSERT_TRUE(seen) << "the check never fetched on the server";
    EXPECT_FALSE(summary);
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    // Without the cancel the fetch goes on for hours; a loaded server may
    // take a while to act on it, which is no fault.
    while (testing::FetchRunning(reader) && sinceEnd.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool left = testing::FetchRunning(reader);
    if (left)
        testing::Administer(
            "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
            QByteArray(reader) + "'");
    EXPECT_FALSE(left) << "the fetch still ran on the server after the check ended";
}

}  // namespace
}  // namespace tarvik
