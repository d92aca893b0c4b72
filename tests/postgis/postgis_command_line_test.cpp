// A table's catalog path on the command line reads as in the location field,
// and nothing the program says holds the password typed into it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "tests/cli/program_run.h"
#include "tests/postgis/password_spellings.h"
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
    EXPECT_EQ(analysis.value(u"sources"_s).toArray(), QJsonArray{u"PG:service=gis|public.roads"_s});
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

// The report on stdout and in the --append file names the table as shown;
// stderr says why a text fails; none holds any piece of the password.
TEST(PostgisCommandLine, EverySpellingOfAPasswordStaysOutOfStdoutStderrAndTheReport) {
    QTemporaryDir folder;
    for (const testing::PasswordSpelling& spelling : testing::PasswordSpellings()) {
        SCOPED_TRACE(spelling.name);
        const QString report = folder.filePath(QString::fromLatin1(spelling.name));
        const auto run = RunTarvik(
            {u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--append"_s, report, spelling.typed});
        ASSERT_TRUE(run.finished);
        QFile appended(report);
        const QString saved =
            appended.open(QIODevice::ReadOnly) ? QString::fromUtf8(appended.readAll()) : QString();
        const QString out = QString::fromUtf8(run.out);
        const QString err = QString::fromUtf8(run.err);
        const QStringList pieces = testing::PasswordPiecesIn(out + saved + err);
        EXPECT_TRUE(pieces.isEmpty()) << pieces.join(u' ').toStdString() << "\n"
                                      << out.toStdString() << err.toStdString();
        if (spelling.connects) {
            EXPECT_EQ(run.exitCode, 0) << err.toStdString();
            const QString firstLine = u"Domain analysis on:  "_s + spelling.shown + u"\r\n"_s;
            EXPECT_TRUE(out.startsWith(firstLine)) << out.toStdString();
            EXPECT_TRUE(saved.startsWith(firstLine)) << saved.toStdString();
        } else {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(err.startsWith(u"tarvik: Cannot connect to "_s + spelling.shown + u": "_s))
                << err.toStdString();
            EXPECT_TRUE(saved.isEmpty());
        }
    }
}

// A view whose rows come slowly keeps the scan going far longer than the test
// waits; the server cancels it at any row. A program killed outright sends no
// cancel: the server ends the scan once it sees the client gone.
TEST(PostgisCommandLine, ASignalEndsTheProgramAndTheScanOnTheServerWithIt) {
    testing::Cluster();
    const struct {
        const char* name;
        int signal;
    } sentSignals[] = {{"signal_int", SIGINT}, {"signal_term", SIGTERM}, {"signal_kill", SIGKILL}};
    for (const auto& sent : sentSignals) {
        SCOPED_TRACE(sent.name);
        QProcess program;
        program.start(QStringLiteral(TARVIK_PROGRAM),
                      {u"analyze"_s, u"--finest"_s,
                       u"PG:service=big application_name=%1|public.slow_points"_s.arg(
                           QString::fromLatin1(sent.name))});
        ASSERT_TRUE(program.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!testing::ScanRunning(sent.name) && waited.elapsed() < 20000 &&
               program.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(testing::ScanRunning(sent.name))
            << program.readAllStandardError().toStdString();
        ::kill(pid_t(program.processId()), sent.signal);
        ASSERT_TRUE(program.waitForFinished(5000));
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        // Ended by the signal, as a script expects, and silently.
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
        // Without the cancel the scan never ends on its own; a loaded server
        // may take a while to act on it, which is no fault.
        while (testing::ScanRunning(sent.name) && sinceEnd.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool left = testing::ScanRunning(sent.name);
        if (left)
            testing::Administer(
                "SELECT pg_cancel_backend(pid) FROM pg_stat_activity"
                " WHERE application_name = '" +
                QByteArray(sent.name) + "'");
        EXPECT_FALSE(left) << "the scan still ran on the server after the program ended";
    }
}

}  // namespace
}  // namespace tarvik
