// A table's catalog path on the command line reads as in the location field,
// and nothing the program says holds the password typed into it.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/program_run.h"
#include "tests/postgis/test_cluster.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RunTarvik;

TEST(PostgisCommandLine, AnalyzeReadsATableByItsPathAndNeverSaysThePassword) {
    testing::Cluster();  // points libpq at the test cluster, for the program too
    const QString table = u"PG:service=gis password=sEcReT-42|public.roads"_s;
    const auto run =
        RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--format"_s, u"json"_s, table});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("sEcReT")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("sEcReT")) << run.err.toStdString();
    const QJsonObject analysis = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(analysis.value(u"sources"_s).toString(), u"PG:service=gis|public.roads"_s);
    const catalog::Extent server =
        testing::ServerExtent(u"PG:service=gis"_s, "SELECT ST_Extent(geom) FROM public.roads");
    const QJsonObject extent = analysis.value(u"extent"_s).toObject();
    EXPECT_EQ(extent.value(u"minX"_s).toDouble(), server.minX);
    EXPECT_EQ(extent.value(u"maxY"_s).toDouble(), server.maxY);

    // A table that is not there: the message names it, without the password.
    const auto missing = RunTarvik(
        {u"analyze"_s, u"--finest"_s, u"PG:service=gis password=sEcReT-42|public.nothing"_s});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("public.nothing")) << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains("sEcReT")) << missing.err.toStdString();
}

}  // namespace
}  // namespace tarvik
