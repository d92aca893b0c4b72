// tarvik analyze through the real program: the report's bytes, the window's
// messages, the exit statuses, Save's append and the JSON.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "analysis/number_text.h"
#include "tests/cli/json_shape.h"
#include "tests/cli/program_run.h"
#include "tests/support/datum_fixtures.h"
#include "tests/support/fixture_writing.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/isotropic_report.h"
#include "tests/support/lock_holder.h"
#include "tests/support/special_files.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::RunTarvik;

// The text that the tests expect word for word when an extent does not fit: after "tarvik: " on
// standard error, and as the JSON member "warning". A QByteArray makes each concatenation below a
// comparison of raw bytes, line ends included.
const QByteArray kWarning =
    "Warning: Insufficient Domain Space! Change the accuracy or select a smaller extent.";

// Builds the argument list from plain literals. Paths known only at run time are QStrings, so the
// tests add them afterwards as a second QStringList.
QStringList Args(std::initializer_list<const char*> items) {
    QStringList arguments;
    for (const char* item : items) arguments << QString::fromUtf8(item);
    return arguments;
}

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison fails with a
// readable reason and a missing file is never mistaken for an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The tests share one temporary folder for the whole suite, so a file written by one test is still
// there for the next. Each test therefore picks names of its own, and a test that runs several
// times over one name must reset the file itself.
class CliAnalyze : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of a suite. CliLockedAppend inherits it and
    // is a suite of its own, so it gets a fresh folder through the same static pointer after the
    // earlier suite has deleted its folder.
    static void SetUpTestSuite() { folder_ = new QTemporaryDir; }
    static void TearDownTestSuite() { delete folder_; }
    static const testing::GdalFixtures& fixtures() { return testing::SharedFixtures(); }
    // Only joins the name to the folder's path and creates nothing. Tests rely on that when they
    // expect a path to be missing.
    static QString Temp(const char* name) { return folder_->filePath(QString::fromUtf8(name)); }

    static inline QTemporaryDir* folder_ = nullptr;  // files the tests write
};

TEST_F(CliAnalyze, TypedExtentGivesTheReportSaveAppends) {
    // The report of X 0..1000, Y 0..500, buffer 10, accuracy 0.001, line for
    // line, and the one CR LF that Save adds after it.
    const QByteArray expected =
        testing::IsotropicReport(testing::kTypedExtentReport).toUtf8() + "\r\n";
    // The four numbers of --extent stand in the order minimum X, minimum Y, maximum X, maximum Y,
    // so "0,0,1000,500" is X 0..1000 and Y 0..500. The quoted commas belong to one argument.
    const auto run = RunTarvik(
        Args({"analyze", "--extent", "0,0,1000,500", "--buffer", "10", "--accuracy", "0.001"}));
    // An ASSERT leaves the test at once. A run that did not finish has no exit status or complete
    // output worth comparing, so this check comes before the others.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, QByteArray());
}

// The buffer is printed as typed, "2.0" and not "2", while the bounds are computed from its value:
// Max X is 100 + 2.0 = 102.
TEST_F(CliAnalyze, AnisotropicBufferKeepsTheTypedTexts) {
    const auto run = RunTarvik(Args(
        {"analyze", "--extent", "0,0,100,50", "--buffer-nesw", "1,2.0,3,4", "--accuracy", "0.01"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // The sides come in the order north, east, south, west, so west 4 gives Min X 0 - 4 = -4 and
    // north 1 gives Max Y 50 + 1 = 51. The domain is centred on the buffered extent and reaches
    // 2^30 steps of 0.01, or 10737418.24, to each side. In X the centre is 49, so it starts at 49
    // - 10737418.24 = -10737369.24.
    EXPECT_TRUE(
        run.out.contains("Extent:\r\n  Min X: -4\r\n  Max X: 102\r\n  Min Y: -3\r\n"
                         "  Max Y: 51\r\n\r\nAnisotropic Buffer: \r\n  North: 1\r\n"
                         "  East: 2.0\r\n  South: 3\r\n  West: 4\r\n\r\nDomain: \r\n"
                         "  Min X: -10737369.24\r\n  Max X: 10737467.24\r\n"
                         "  Min Y: -10737394.24\r\n  Max Y: 10737442.24\r\n"))
        << run.out.toStdString();
}

TEST_F(CliAnalyze, InvalidInputsStopWithTheWindowsMessage) {
    // A null message marks a case whose input is numeric but whose arithmetic overflows. For those
    // the loop checks the shape of the error line and not its wording.
    struct Case {
        const char* name;
        QStringList arguments;
        const char* message;
    };
    // The last three cases pass the numeric check and then exceed the largest double, about
    // 1.8e308: 1.7e308 + 1.7e308 is 3.4e308, the width from -1e308 to 1e308 is 2e308, and 2^31
    // steps of 1e308 have no finite width. The words "inf" and "nan" are refused earlier, as text
    // that is not numeric.
    const Case cases[] = {
        {"minimum X", Args({"analyze", "--extent", "a,0,1,1", "--accuracy", "1"}),
         "Minimum X: Please enter a numeric value"},
        {"minimum Y keeps the window's spelling",
         Args({"analyze", "--extent", "0,b,1,1", "--accuracy", "1"}),
         "Mininum Y: Please enter a numeric value"},
        {"decimal comma", Args({"analyze", "--extent", "0,0,1,1", "--accuracy", "0,5"}),
         "Accuracy: Please enter a numeric value"},
        {"zero accuracy", Args({"analyze", "--extent", "0,0,1,1", "--accuracy", "0"}),
         "Accuracy: Accuracy must be larger than zero"},
        {"negative accuracy", Args({"analyze", "--extent", "0,0,1,1", "--accuracy", "-0.001"}),
         "Accuracy: Accuracy must be larger than zero"},
        {"isotropic buffer",
         Args({"analyze", "--extent", "0,0,1,1", "--buffer", "10 m", "--accuracy", "1"}),
         "Isotropic Buffer: Please enter a numeric value"},
        {"north after east",
         Args({"analyze", "--extent", "0,0,1,1", "--buffer-nesw", "abc,2,3,4", "--accuracy", "1"}),
         "North Buffer: Please enter a numeric value"},
        {"finest fit reads the buffer too",
         Args({"analyze", "--extent", "0,0,1,1", "--buffer-nesw", "1,2,3,x", "--finest"}),
         "West Buffer: Please enter a numeric value"},
        {"infinity typed", Args({"analyze", "--extent", "0,0,inf,1", "--accuracy", "1"}),
         "Maximum X: Please enter a numeric value"},
        {"not a number typed", Args({"analyze", "--extent", "nan,0,1,1", "--accuracy", "1"}),
         "Minimum X: Please enter a numeric value"},
        {"buffer beyond the double range",
         Args({"analyze", "--extent", "0,0,1,1.7e308", "--buffer", "1.7e308", "--accuracy", "1"}),
         nullptr},
        // The domain's own arithmetic leaves the double range before any verdict.
        {"width beyond the double range",
         Args({"analyze", "--extent", "-1e308,0,1e308,1", "--accuracy", "1"}), nullptr},
        {"accuracy so coarse that the domain has no bounds",
         Args({"analyze", "--extent", "0,0,1,1", "--accuracy", "1e308"}), nullptr},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure reported in this pass of the loop, since the line
        // number alone is the same for all the cases.
        SCOPED_TRACE(c.name);
        const auto run = RunTarvik(c.arguments);
        ASSERT_TRUE(run.finished);
        // Status 2 means that no verdict was reached, and standard output stays empty so that a
        // script cannot take half a report for a result. An extent that was judged and does not
        // fit gives 1 instead.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QByteArray());
        if (c.message) {
            EXPECT_EQ(run.err, QByteArray("tarvik: ") + c.message + "\n");
        } else {
            // An arithmetic fault: one line with the fault's description.
            EXPECT_TRUE(run.err.startsWith("tarvik: ")) << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
    }
}

// At accuracy 0.001 a width of 10,000,000 takes 10,000,000,000 steps, and the domain has
// 2,147,483,648. The inputs are sound, so this is a verdict with status 1 and not an input error
// with status 2.
TEST_F(CliAnalyze, AnExtentThatDoesNotFitExitsOne) {
    const QString log = Temp("not_fitting.txt");
    const auto run =
        RunTarvik(Args({"analyze", "--extent", "0,0,10000000,1", "--accuracy", "0.001"}) +
                  QStringList{u"--append"_s, log});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    // The report is complete; Save, disabled in the window, appends nothing.
    EXPECT_TRUE(
        run.out.endsWith("Precision: 1000 for the provided Accuracy of 0.001\r\n\r\n\r\n\r\n"));
    // Two lines are expected: the verdict, then the reason why --append wrote nothing, which
    // repeats the same warning. Both go to standard error, so standard output holds the report
    // alone.
    EXPECT_EQ(run.err, "tarvik: " + kWarning + "\ntarvik: nothing was appended to " + log.toUtf8() +
                           ": " + kWarning + "\n");
    // The refused append must not leave an empty file behind either. The name is used by no other
    // test, so a file found here could come only from this run.
    EXPECT_FALSE(QFile::exists(log));

    const auto json = RunTarvik(
        Args({"analyze", "--extent", "0,0,10000000,1", "--accuracy", "0.001", "--format", "json"}));
    ASSERT_TRUE(json.finished);
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject analysis = QJsonDocument::fromJson(json.out).object();
    // The default of true makes a missing or mistyped "fits" fail the check. With the usual
    // default of false, output that is not JSON at all would pass, because it parses to an empty
    // object.
    EXPECT_FALSE(analysis.value(u"fits"_s).toBool(true));
    EXPECT_EQ(analysis.value(u"warning"_s).toString(), QString::fromUtf8(kWarning));
    // The note of Apply on the high-precision geodatabase.
    ASSERT_EQ(analysis.value(u"notes"_s).toArray().size(), 1);
    EXPECT_TRUE(analysis.value(u"notes"_s).toArray()[0].toString().contains(u"high-precision"_s));

    // With --finest there is no typed accuracy to report on. When even accuracy 1 is too fine,
    // nothing is printed to standard output, unlike the run above, which prints its whole report
    // beside the warning.
    const auto finest = RunTarvik(Args({"analyze", "--extent", "0,0,1e10,1", "--finest"}));
    ASSERT_TRUE(finest.finished);
    EXPECT_EQ(finest.exitCode, 1);
    EXPECT_EQ(finest.out, QByteArray());
    // The needed count is the width divided by the coarsest accuracy tried: 1e10 / 1 =
    // 10000000000, against 2^31 = 2147483648.
    EXPECT_EQ(finest.err,
              "tarvik: Finest Fit: The extent does not fit even at accuracy 1: it needs "
              "10000000000 storage units across, and the domain holds 2147483648.\n");
}

// A negative buffer that turns the extent inside out: the domain must hold
// the 399,000 between the buffered bounds, and the notes say why.
TEST_F(CliAnalyze, ABufferThatTurnsTheExtentInsideOutIsJudgedAcrossIt) {
    // A negative buffer moves each bound inwards: Min X becomes 0 + 200000 = 200000 and Max X
    // becomes 1000 - 200000 = -199000. They have crossed, and the distance between them is
    // 399,000.
    const auto run = RunTarvik(Args({"analyze", "--extent", "0,0,1000,1000", "--buffer=-200000",
                                     "--finest", "--format", "json"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    const QJsonObject analysis = QJsonDocument::fromJson(run.out).object();
    // At 0.001 the 399,000 take 399,000,000 steps, which is below 2,147,483,648. At 0.0001 they
    // would take 3,990,000,000, so 0.001 is the finest power of ten that fits. The run with 0.0001
    // below checks the other side of that border.
    EXPECT_EQ(analysis.value(u"accuracy"_s).toDouble(), 0.001);
    EXPECT_TRUE(analysis.value(u"fits"_s).toBool(false));
    EXPECT_EQ(analysis.value(u"bufferedExtent"_s).toObject().value(u"minX"_s).toDouble(), 200000);
    // Compares the whole array, so a second note would fail the test as well as a changed wording.
    EXPECT_EQ(analysis.value(u"notes"_s).toArray(),
              QJsonArray({u"After the buffer, Min X lies above Max X and Min Y above Max Y: the "
                          u"domain must hold the distances between them"_s}));

    // One step finer the 399,000 no longer fit.
    const auto finer = RunTarvik(
        Args({"analyze", "--extent", "0,0,1000,1000", "--buffer=-200000", "--accuracy", "0.0001"}));
    ASSERT_TRUE(finer.finished);
    EXPECT_EQ(finer.exitCode, 1);
    EXPECT_EQ(finer.err, "tarvik: " + kWarning + "\n");
}

// Far too wide for the accuracy, so wide that no diagram could draw it: the
// command line draws none, so the verdict is the one of any extent too wide.
TEST_F(CliAnalyze, AnExtentFarBeyondItsDomainIsTheSameVerdict) {
    // The outStart of a case is just the first bytes of its output. They show that the chosen
    // format was still written although the extent does not fit.
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray outStart;
    };
    // The step counts are far beyond 32 bits but remain finite doubles: 1e14 / 0.001 is 1e17, and
    // a buffer of 1e300 gives a width of 2e300. That is what separates these cases, with status 1,
    // from the overflowing ones in InvalidInputsStopWithTheWindowsMessage, with status 2.
    const Case cases[] = {
        {"report of an extent of 1e308",
         Args({"analyze", "--extent", "0,0,1e308,1e308", "--accuracy", "0.001"}),
         "Domain analysis on:  Unknown\r\n"},
        {"json of an extent of 1e308",
         Args(
             {"analyze", "--extent", "0,0,1e308,1e308", "--accuracy", "0.001", "--format", "json"}),
         "{"},
        {"options of a rectangle beyond 32 bits",
         Args({"analyze", "--extent", "0,0,1e14,1", "--accuracy", "0.001", "--format",
               "gdal-options"}),
         "-lco XORIGIN="},
        {"buffered beyond 32 bits",
         Args({"analyze", "--extent", "0,0,1,1", "--buffer", "1e300", "--accuracy", "1"}),
         "Domain analysis on:  Unknown\r\n"},
        // 200,000 to -199,000: 4E15 steps the wrong way round.
        {"buffered inside out beyond 32 bits",
         Args({"analyze", "--extent", "0,0,1000,1000", "--buffer=-200000", "--accuracy", "1e-10"}),
         "Domain analysis on:  Unknown\r\n"},
    };
    // All the cases append to this one path, and it must still be missing after each of them. A
    // single wrong append would therefore fail its own case and the later ones too.
    const QString log = Temp("far_beyond.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunTarvik(c.arguments + QStringList{u"--append"_s, log});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(c.outStart)) << run.out.toStdString();
        EXPECT_EQ(run.err, "tarvik: " + kWarning + "\ntarvik: nothing was appended to " +
                               log.toUtf8() + ": " + kWarning + "\n");
        EXPECT_FALSE(QFile::exists(log));
    }
    const auto json = RunTarvik(Args(
        {"analyze", "--extent", "0,0,1e308,1e308", "--accuracy", "0.001", "--format", "json"}));
    const QJsonObject analysis = QJsonDocument::fromJson(json.out).object();
    EXPECT_FALSE(analysis.value(u"fits"_s).toBool(true));
    // The precision is the reciprocal of the accuracy, 1 / 0.001 = 1000, and does not depend on
    // how wide the extent is.
    EXPECT_EQ(analysis.value(u"precision"_s).toDouble(), 1000);
    // The centre of 0..1e308 is 5e307. Half the domain, 2^30 * 0.001 or about 1,073,742, is far
    // smaller than the gap between neighbouring doubles of that size, so subtracting it changes
    // nothing and the comparison can be exact.
    EXPECT_EQ(analysis.value(u"domain"_s).toObject().value(u"minX"_s).toDouble(), 5e307);

    // Finest Fit finds no accuracy, also for a width no double holds.
    for (const char* extent : {"0,0,1e308,1e308", "-1e308,0,1e308,1"}) {
        SCOPED_TRACE(extent);
        // The second extent has a width of 2e308, which overflows. With a typed accuracy that same
        // extent is an arithmetic fault with status 2, but Finest Fit must answer that no accuracy
        // fits, with status 1.
        const auto finest = RunTarvik(Args({"analyze", "--extent", extent, "--finest"}));
        ASSERT_TRUE(finest.finished);
        EXPECT_EQ(finest.exitCode, 1);
        EXPECT_EQ(finest.out, QByteArray());
        // The check stops before the number of storage units, because the two extents need
        // different figures and one of those is no finite double.
        EXPECT_TRUE(finest.err.startsWith(
            "tarvik: Finest Fit: The extent does not fit even at accuracy 1: it needs "))
            << finest.err.toStdString();
    }
}

// Collects what two runs print and compares it with the file they both append to. This proves at
// once that the first run creates the file, that the second keeps its content, and that the bytes
// in the file are those on standard output.
TEST_F(CliAnalyze, AppendIsSavesAppend) {
    const QString log = Temp("append.txt");
    QByteArray printed;
    for (const char* accuracy : {"0.001", "0.01"}) {
        const auto run =
            RunTarvik(Args({"analyze", "--extent", "0,0,1000,500", "--accuracy", accuracy}) +
                      QStringList{u"--append"_s, log});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QByteArray());
        printed += run.out;
    }
    // Each run appends exactly the bytes it prints; earlier ones stay.
    EXPECT_EQ(ReadAll(log), printed);
    // Shows that the collected output really holds two different reports. Without it, two empty
    // outputs and an empty file would satisfy the comparison above.
    EXPECT_TRUE(printed.contains("Accuracy of 0.001\r\n") &&
                printed.contains("Accuracy of 0.01\r\n"));

    // Opening a FIFO for writing normally blocks until someone opens it for reading. A program
    // that did not look at the kind of file first would hang here and never report an error.
    const QString fifo = Temp("append.fifo");
    testing::MakeFifo(fifo);
    const testing::FifoWatchdog watchdog(fifo);
    // A folder and a FIFO both exist under their names without being regular files, so the two
    // must give the same message.
    for (const QString& target : {folder_->path(), fifo}) {
        SCOPED_TRACE(target.toStdString());
        const auto refused = RunTarvik(
            Args({"analyze", "--extent", "0,0,1000,500", "--accuracy", "0.001", "--append"}) +
            QStringList{target});
        ASSERT_TRUE(refused.finished);
        // The extent fits and the report is printed in spite of the failed save, so the output
        // cannot be used to detect the failure. Status 2 does that, and it differs from the 1 of
        // an extent that does not fit.
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.out.startsWith("Domain analysis on:  Unknown\r\n"));
        EXPECT_EQ(refused.err, "tarvik: The analysis could not be saved to \"" + target.toUtf8() +
                                   "\": it is not a regular file.\n");
    }
}

// A name that is not UTF-8 (Latin-1 é) is the file's own bytes, not the
// name with U+FFFD in their place.
TEST_F(CliAnalyze, AppendWritesToTheNameByItsOwnBytes) {
    // The path is built as bytes from the start and handed over by RunTarvikWithBytes. A QString
    // holds UTF-16 and would have no faithful place for a lone byte 0xE9.
    const QByteArray folder = QFile::encodeName(folder_->path());
    // A hex escape takes in every hex digit that follows it. The dot ends it here, so the byte is
    // 0xE9 and the name goes on with ".txt".
    const QByteArray name = folder + "/log\xe9.txt";
    const auto run = testing::RunTarvikWithBytes(
        {"analyze", "--extent", "0,0,1000,500", "--accuracy", "0.001", "--append", name});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Asks the system directly with the raw bytes, so that no conversion of file names in Qt can
    // hide a wrong name.
    struct stat status {};
    ASSERT_EQ(::stat(name.constData(), &status), 0) << "nothing at the name's own bytes";
    // The file is new, so its size must be exactly that of the one report printed.
    EXPECT_EQ(status.st_size, run.out.size());
    // EF BF BD is U+FFFD in UTF-8. A program that decoded the argument and encoded it again would
    // have created this name.
    EXPECT_NE(::stat(QByteArray(folder + "/log\xef\xbf\xbd.txt").constData(), &status), 0)
        << "written to the name with U+FFFD";
}

// --append while another program holds the file's lock: the program says
// that it waits, and the other program then lets go, saves its own version
// over the name first, or the user interrupts the wait.
enum class Then { Releases, SavesOverThenReleases, UserInterrupts };

// One row of the table: which kind of lock the other program holds, and what happens once tarvik
// has said that it waits.
struct LockedAppendCase {
    const char* name;
    testing::LockKind kind;
    Then then;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in its
// messages. Without it, it would print the bytes of the struct.
void PrintTo(const LockedAppendCase& row, std::ostream* out) { *out << row.name; }

class CliLockedAppend : public CliAnalyze,
                        public ::testing::WithParamInterface<LockedAppendCase> {};

// The steps must keep their order: write the file, lock it, start tarvik, see its waiting note,
// and only then act as the row says. Each row goes through the same steps up to the switch.
TEST_P(CliLockedAppend, WaitsForTheLockAndAppendsToTheFileAtTheName) {
    const LockedAppendCase& row = GetParam();
    const QString log = Temp("locked.txt");
    const QByteArray before = "earlier record\r\n\r\n";
    {
        // The rows share this name, so Truncate clears what the row before left in the file. The
        // block closes the file, and so flushes it, before it is locked and read.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(before) == before.size());
    }
    // Opened before a row can rename another file over the name. An open file stays tied to its
    // data and not to its name, so this handle still reads the old file when the name leads to the
    // new one.
    QFile oldFile(log);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    // The lock must be held before tarvik starts. Otherwise tarvik could append at once, and the
    // wait under test would never take place.
    testing::LockHolder holder(row.kind, log);
    ASSERT_TRUE(holder.locked());

    // The process is started and left running, because the test has to act while tarvik waits.
    // RunTarvik, used elsewhere, hands back a finished run.
    const std::unique_ptr<QProcess> tarvik = testing::StartTarvik(
        Args({"analyze", "--extent", "0,0,1000,500", "--accuracy", "0.001", "--append"}) +
        QStringList{log});
    // Both waitForReadyRead and readAll below work on the current read channel, which is standard
    // output by default. The waiting note comes on standard error.
    tarvik->setReadChannel(QProcess::StandardError);
    const QByteArray note =
        "tarvik: Waiting for another program to release \"" + log.toUtf8() + "\"...\n";
    // The note may arrive in pieces, so reading goes on until a newline is seen. It gives up when
    // nothing new comes for ten seconds, and the check after the loop then fails with what was
    // read.
    QByteArray err;
    while (!err.contains('\n') && tarvik->waitForReadyRead(10000)) err += tarvik->readAll();
    // Stops the test if the note did not come. Releasing the lock for a program that was not
    // waiting would prove nothing about the wait.
    ASSERT_EQ(err, note);
    EXPECT_EQ(ReadAll(log), before) << "appended before it had the lock";

    const QByteArray version = "the other program's version\r\n";
    switch (row.then) {
        case Then::Releases:
            ASSERT_TRUE(holder.release());
            break;
        case Then::SavesOverThenReleases: {
            const QString next = log + u".new"_s;
            {
                // This inner block closes the file before the rename, so the complete new version
                // is on disk when it takes over the name.
                QFile file(next);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) &&
                            file.write(version) == version.size());
            }
            // The rename puts another file at the name while the lock stays with the old one.
            // tarvik is still waiting on a file that no longer stands at the path it was given.
            ASSERT_EQ(
                ::rename(QFile::encodeName(next).constData(), QFile::encodeName(log).constData()),
                0);
            ASSERT_TRUE(holder.release());
            break;
        }
        case Then::UserInterrupts:
            ::kill(pid_t(tarvik->processId()), SIGINT);
            break;
    }
    ASSERT_TRUE(tarvik->waitForFinished(20000));
    const QByteArray out = tarvik->readAllStandardOutput();
    // Adds whatever came after the waiting note. The later comparison with the note alone
    // therefore also proves that nothing else was written to standard error.
    err += tarvik->readAllStandardError();

    // For an interrupted wait the one promise checked is that the file is unchanged. How the
    // process ended is left open, so this returns before the checks of the exit status.
    if (row.then == Then::UserInterrupts) {
        EXPECT_EQ(ReadAll(log), before);
        return;
    }
    EXPECT_EQ(tarvik->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvik->exitCode(), 0);
    EXPECT_EQ(err, note);
    EXPECT_TRUE(out.startsWith("Domain analysis on:  Unknown\r\n")) << out.toStdString();
    if (row.then == Then::SavesOverThenReleases) {
        // Having the lock on the old file is not enough: tarvik must notice that the name now
        // leads to another file and append there. The other program's version has to survive in
        // front of the report.
        EXPECT_EQ(ReadAll(log), version + out);
        // Reads the replaced file through the handle opened at the start. Bytes added there would
        // be lost to the user, because no name leads to that file any more.
        EXPECT_EQ(oldFile.readAll(), before) << "the file no longer at the name got bytes";
    } else {
        EXPECT_EQ(ReadAll(log), before + out);
    }
}

// The plain release is tried with each of the three kinds of lock, and the two other endings with
// one kind each. The last argument turns the row names into test names, which must be unique and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Holders, CliLockedAppend,
    ::testing::Values(LockedAppendCase{"FlockReleased", testing::LockKind::Flock, Then::Releases},
                      LockedAppendCase{"PosixLockReleased", testing::LockKind::Posix,
                                       Then::Releases},
                      LockedAppendCase{"OfdLockReleased", testing::LockKind::Ofd, Then::Releases},
                      LockedAppendCase{"SavedOverWhileLocked", testing::LockKind::Posix,
                                       Then::SavesOverThenReleases},
                      LockedAppendCase{"InterruptedWhileWaiting", testing::LockKind::Flock,
                                       Then::UserInterrupts}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliAnalyze, DatasetsAreImportedThenAdded) {
    // A layer inside a GeoPackage is addressed as the path of the file, a slash and the layer's
    // name. The report repeats both datasets in that form, separated by a comma.
    const QString parcels = fixtures().geopackage + u"/parcels"_s;
    const QString roads = fixtures().geopackage + u"/roads"_s;
    const auto run =
        RunTarvik(QStringList{u"analyze"_s, u"--accuracy"_s, u"0.001"_s, parcels, roads});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const testing::GdalFixtures& f = fixtures();
    const catalog::Extent& e = testing::kGeopackageExtent;
    // The expected text goes from the list of datasets to the heading of the domain. With no
    // buffer typed, the domain must follow the extent directly, without a buffer section between
    // them.
    const QString expected = u"Domain analysis on:  "_s + parcels + u", "_s + roads +
                             u"\r\n\r\nExtent:\r\n  Min X: "_s + NumberToText(e.minX) +
                             u"\r\n  Max X: "_s + NumberToText(e.maxX) + u"\r\n  Min Y: "_s +
                             NumberToText(e.minY) + u"\r\n  Max Y: "_s + NumberToText(e.maxY) +
                             u"\r\n\r\nDomain: \r\n"_s;
    EXPECT_TRUE(run.out.startsWith(expected.toUtf8())) << run.out.toStdString();

    // A relative path is taken from the working folder.
    const auto relative = RunTarvik(Args({"analyze", "--finest", "blocks.shp"}), f.folder);
    ASSERT_TRUE(relative.finished);
    // Only "blocks.shp" was typed, but the report must show the path as the fixtures hold it, so
    // that a saved report still names the file when read from another folder.
    EXPECT_EQ(relative.exitCode, 0) << relative.err.toStdString();
    EXPECT_TRUE(
        relative.out.startsWith((u"Domain analysis on:  "_s + f.shapefile + u"\r\n"_s).toUtf8()));
}

TEST_F(CliAnalyze, UnreadableDatasetsExitTwoNamingTheFile) {
    // The FIFO carries the extension of a shapefile, so its name alone gives no reason to refuse
    // it. The program has to look at the kind of file before it opens it.
    const QString fifo = Temp("roads.shp");
    testing::MakeFifo(fifo);
    const testing::FifoWatchdog watchdog(fifo);
    const QString missing = Temp("gone.shp");
    struct Case {
        const char* name;
        QStringList datasets;
        QString message;  // what standard error holds after "tarvik: "
    };
    const testing::GdalFixtures& f = fixtures();
    // The messages are fragments, matched anywhere in the error text. The layer file's message has
    // a newline inside it, which is why the loop checks the end of the text and does not count
    // lines as the test of typed inputs does. In the last case the good first dataset must not
    // lead to a partial report.
    const Case cases[] = {
        {"missing", {missing}, u"There is nothing at "_s + missing},
        {"fifo", {fifo}, fifo + u" is not a file or folder that holds data"_s},
        {"no features", {f.emptyShapefile}, u"has no features, so it has no extent"_s},
        {"truncated", {f.truncatedGeopackage}, f.truncatedGeopackage},
        {"text file",
         {f.textFile},
         f.textFile + u": Try a different datatype!: Exception on datatype"_s},
        {"layer file",
         {f.lyrx},
         f.lyrx + u": Why would you want to select a layer file (only stores pointers to data)?"
                  u"\nPlease slect a file that stores spatial data!: Main roads"_s},
        {"an added dataset in another system",
         {f.shapefile, f.geojson},
         u"Coordinate Systems Differ: The extent is planned in "_s},
        {"a good dataset, then a missing one",
         {f.shapefile, missing},
         u"There is nothing at "_s + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunTarvik(QStringList{u"analyze"_s, u"--finest"_s} + c.datasets);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QByteArray());
        const QString err = QString::fromUtf8(run.err);
        EXPECT_TRUE(err.startsWith(u"tarvik: "_s)) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_TRUE(err.endsWith(u'\n'));
        // The report uses CR LF, but messages on standard error end in a plain newline, also where
        // they are taken from the window.
        EXPECT_FALSE(err.contains(u'\r'));
    }
}

TEST_F(CliAnalyze, AnotherSystemIsReprojectedOnlyWhenTheCommandLineSaysSo) {
    // The order matters: the first dataset sets the system the extent is planned in, here
    // EPSG:25832, and the second, in EPSG:4326, is the one that would have to be reprojected.
    const QStringList datasets{fixtures().shapefile, fixtures().geojson};
    const auto refused = RunTarvik(QStringList{u"analyze"_s, u"--finest"_s} + datasets);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2);
    // The message must name the option that allows the step. Without a window there is nobody to
    // ask, so the program refuses instead of reprojecting silently.
    EXPECT_TRUE(
        refused.err.endsWith("Nobody can confirm that on the command line, so it was not "
                             "done; --reproject confirms it.\n"))
        << refused.err.toStdString();

    const auto reprojected = RunTarvik(
        QStringList{u"analyze"_s, u"--finest"_s, u"--reproject"_s, u"--format"_s, u"json"_s} +
        datasets);
    ASSERT_TRUE(reprojected.finished);
    EXPECT_EQ(reprojected.exitCode, 0) << reprojected.err.toStdString();
    const QJsonObject system =
        QJsonDocument::fromJson(reprojected.out).object()[u"coordinateSystem"_s].toObject();
    EXPECT_EQ(system[u"code"_s].toString(), u"EPSG:25832"_s);
    const QJsonArray from = system[u"reprojectedFrom"_s].toArray();
    // One entry is expected and not two, because the first dataset is already in the planned
    // system. The ASSERT also protects the access to from[0] on the next line.
    ASSERT_EQ(from.size(), 1);
    EXPECT_EQ(from[0].toObject()[u"code"_s].toString(), u"EPSG:4326"_s);
    // The options write the reprojected data in the system planned.
    const auto options = RunTarvik(QStringList{u"analyze"_s, u"--finest"_s, u"--reproject"_s,
                                               u"--format"_s, u"gdal-options"_s} +
                                   datasets);
    // The -t_srs option has to come along with the origin, since XORIGIN is given in the
    // coordinates of the planned system and would be meaningless for data left in another.
    EXPECT_TRUE(options.out.startsWith("-t_srs EPSG:25832 -lco XORIGIN="))
        << options.out.toStdString();
}

// NAD27 counties read into tracts of UTM 18N: the JSON names what PROJ ran
// on them, with its accuracy where PROJ knows one.
TEST_F(CliAnalyze, JsonNamesTheTransformationAndWhetherItShiftsTheDatum) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const testing::DatumFixtures datum = testing::MakeDatumFixtures(folder.path());
    // The code and the accuracy are QJsonValue and not text or number, because for the unknown
    // datum the JSON must hold a null in their place.
    struct Case {
        const char* name;
        QString tracts;
        QJsonValue code;
        QString system;
        QString operation;
        QJsonValue accuracy;
        bool ballpark;
    };
    // The two cases start from the same NAD27 counties and differ in the target. The first has a
    // known transformation with an accuracy of 10 metres. The second has only a ballpark offset,
    // so its accuracy is null and its flag is true.
    const Case cases[] = {
        {"into EPSG:32618", datum.utmTracts, u"EPSG:32618"_s, u"WGS 84 / UTM zone 18N"_s,
         u"NAD27 to WGS 84 (4) + UTM zone 18N"_s, 10.0, false},
        {"into the unknown datum", datum.unknownDatumTracts, QJsonValue::Null,
         u"UTM zone 18N on an unknown datum (ellipsoid WGS84)"_s,
         u"Ballpark geographic offset from NAD27 to WGS 84 + UTM zone 18N"_s, QJsonValue::Null,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tracts come first and so set the planned system; the counties are added to them and
        // converted. Swapping the two would reverse the operation named in the JSON.
        const auto run = RunTarvik({u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--reproject"_s,
                                    u"--format=json"_s, c.tracts, datum.counties});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject system =
            QJsonDocument::fromJson(run.out).object()[u"coordinateSystem"_s].toObject();
        EXPECT_EQ(system[u"name"_s].toString(), c.system);
        EXPECT_EQ(system[u"code"_s], c.code);
        const QJsonArray operations = system[u"operations"_s].toArray();
        ASSERT_EQ(operations.size(), 1);
        const QJsonObject operation = operations[0].toObject();
        // The expected type of accuracyMetres is taken from the case, a number in the first and
        // null in the second. A missing accuracy must therefore be a null that is present and not
        // an absent member.
        testing::ExpectMembers(operation, {{"name", QJsonValue::String},
                                           {"accuracyMetres", c.accuracy.type()},
                                           {"ballpark", QJsonValue::Bool},
                                           {"text", QJsonValue::String}});
        EXPECT_EQ(operation[u"name"_s].toString(), c.operation);
        EXPECT_EQ(operation[u"accuracyMetres"_s], c.accuracy);
        EXPECT_EQ(operation[u"ballpark"_s].toBool(), c.ballpark);
        // Compares two booleans, so the check works both ways: the warning about tens of metres
        // must end the text of a ballpark operation and must not end the text of the other.
        EXPECT_EQ(operation[u"text"_s].toString().endsWith(u"errors of tens of metres possible"_s),
                  c.ballpark);
    }
}

TEST_F(CliAnalyze, JsonHasEveryMemberOfItsType) {
    const auto run = RunTarvik(Args({"analyze", "--extent", "0,0,100,50", "--buffer-nesw",
                                     "1,2,3,4", "--accuracy", "0.01", "--format", "json"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // Collects the parser's verdict. Without it, broken JSON would show up further down as a list
    // of missing members instead of as a syntax error.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    ASSERT_TRUE(document.isObject());
    const QJsonObject analysis = document.object();
    // The extent is typed and fits, so "warning", "coordinateSystem", "z" and "m" have nothing to
    // say. They must still be present as null, so that a reader of the JSON finds the same members
    // in every analysis.
    testing::ExpectMembers(analysis, {{"sources", QJsonValue::Array},
                                      {"extent", QJsonValue::Object},
                                      {"buffer", QJsonValue::Object},
                                      {"bufferedExtent", QJsonValue::Object},
                                      {"accuracy", QJsonValue::Double},
                                      {"precision", QJsonValue::Double},
                                      {"domain", QJsonValue::Object},
                                      {"fits", QJsonValue::Bool},
                                      {"warning", QJsonValue::Null},
                                      {"coordinateSystem", QJsonValue::Null},
                                      {"z", QJsonValue::Null},
                                      {"m", QJsonValue::Null},
                                      {"notes", QJsonValue::Array},
                                      {"gdalLayerOptions", QJsonValue::String},
                                      {"gdalLayerOptionsByName", QJsonValue::Object}});
    for (const char* bounds : {"extent", "bufferedExtent", "domain"}) {
        SCOPED_TRACE(bounds);
        testing::ExpectBounds(analysis.value(QString::fromLatin1(bounds)));
    }
    // An anisotropic buffer has a mode and its four sides. An isotropic one has a mode and a
    // single distance, as JsonOfADatasetNamesItsCoordinateSystem checks.
    testing::ExpectMembers(analysis.value(u"buffer"_s).toObject(), {{"mode", QJsonValue::String},
                                                                    {"north", QJsonValue::Double},
                                                                    {"east", QJsonValue::Double},
                                                                    {"south", QJsonValue::Double},
                                                                    {"west", QJsonValue::Double}});
    // The figures of the report of the same inputs (see the anisotropic case).
    const QJsonObject buffered = analysis.value(u"bufferedExtent"_s).toObject();
    EXPECT_EQ(buffered.value(u"minX"_s).toDouble(), -4);
    EXPECT_EQ(buffered.value(u"maxY"_s).toDouble(), 51);
    EXPECT_EQ(analysis.value(u"extent"_s).toObject().value(u"maxX"_s).toDouble(), 100);
    const QJsonObject domain = analysis.value(u"domain"_s).toObject();
    // An exact comparison of doubles, so the JSON must carry enough digits to give back the same
    // number that the report shows.
    EXPECT_EQ(domain.value(u"minX"_s).toDouble(), -10737369.24);
    EXPECT_EQ(domain.value(u"maxY"_s).toDouble(), 10737442.24);
    EXPECT_EQ(analysis.value(u"precision"_s).toDouble(), 100);
    EXPECT_EQ(analysis.value(u"accuracy"_s).toDouble(), 0.01);
    EXPECT_EQ(analysis.value(u"buffer"_s).toObject().value(u"mode"_s).toString(), u"anisotropic"_s);
    EXPECT_TRUE(analysis.value(u"fits"_s).toBool());
    // The numbers are JSON's, never localised.
    EXPECT_TRUE(run.out.contains("\"minX\": -10737369.24")) << run.out.toStdString();

    // The options line alone is the one in the JSON, on one line.
    const auto options =
        RunTarvik(Args({"analyze", "--extent", "0,0,100,50", "--buffer-nesw", "1,2,3,4",
                        "--accuracy", "0.01", "--format", "gdal-options"}));
    ASSERT_TRUE(options.finished);
    EXPECT_EQ(options.exitCode, 0);
    // The string in the JSON has no line end; the command adds exactly one newline and nothing
    // else.
    EXPECT_EQ(options.out,
              analysis.value(u"gdalLayerOptions"_s).toString().toUtf8() + QByteArray("\n"));
    // The origin is the lower corner of the domain, the scale is 1 / 0.01 = 100, and the tolerance
    // is ten times the accuracy, 0.1.
    EXPECT_TRUE(
        options.out.startsWith("-lco XORIGIN=-10737369.24 -lco YORIGIN=-10737394.24 "
                               "-lco XYSCALE=100 -lco XYTOLERANCE=0.1\n"))
        << options.out.toStdString();
}

TEST_F(CliAnalyze, ZAndMOfTheDataAreInTheJsonAndTheOptions) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString wells = folder.filePath(u"wells.gpkg"_s);
    // The four figures of each point are X, Y, Z and M. The two points give a Z range of -150000
    // to 8000, and the smallest M, 0.123456789, has enough decimals to show any rounding on the
    // way to the JSON.
    testing::WriteWktLayer(
        "GPKG", wells, "EPSG:32618",
        {"POINT ZM (583000 4506000 -150000 0.123456789)", "POINT ZM (590000 4512000 8000 1.5)"});
    const auto run = RunTarvik(
        QStringList{u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--format"_s, u"json"_s, wells});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject analysis = QJsonDocument::fromJson(run.out).object();
    const QJsonObject z = analysis.value(u"z"_s).toObject();
    EXPECT_EQ(z.value(u"min"_s).toDouble(), -150000);
    EXPECT_EQ(z.value(u"max"_s).toDouble(), 8000);
    EXPECT_EQ(analysis.value(u"m"_s).toObject().value(u"min"_s).toDouble(), 0.123456789);
    // The ranges stand under the system, never among Apply's notes.
    for (const QJsonValue& note : analysis.value(u"notes"_s).toArray())
        EXPECT_FALSE(note.toString().startsWith(u"Z "_s)) << note.toString().toStdString();
    const QString options = analysis.value(u"gdalLayerOptions"_s).toString();
    // The Z range spans 158,000. At a scale of 10000 that takes 1,580,000,000 steps, below
    // 2,147,483,648; ten times finer it would take 15,800,000,000.
    EXPECT_TRUE(options.contains(u"-lco ZSCALE=10000"_s)) << options.toStdString();
    EXPECT_TRUE(options.contains(u"-lco MORIGIN="_s)) << options.toStdString();
}

// The GeoJSON readers' own z range, from a collection and from a sequence:
// the geometry without z adds none.
TEST_F(CliAnalyze, ZOfGeoJsonTextIsInTheJson) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The first feature has two coordinates and so no z. In the second, the third figure of a
    // position is its z, and the 9 after it must not be taken for one: z runs from -150000.5 to
    // 8000.
    const QByteArray features[] = {
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[5,6]}})",
        R"({"type":"Feature","properties":{},"geometry":{"type":"LineString",)"
        R"("coordinates":[[1,2,-150000.5,9],[3,4,8000]]}})"};
    // The same two features in two framings: one JSON object with an array, and one feature on
    // each line. Both must give the same z range.
    const struct {
        const char* name;
        QByteArray text;
    } files[] = {
        {"collection.geojson",
         R"({"type":"FeatureCollection","features":[)" + features[0] + "," + features[1] + "]}"},
        {"sequence.geojsonl", features[0] + "\n" + features[1] + "\n"},
    };
    for (const auto& file : files) {
        const QString path = folder.filePath(QString::fromUtf8(file.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.text);
        // Closing writes out what QFile still buffers. Without it, the program started next could
        // find an incomplete file.
        out.close();
        const auto run = RunTarvik(
            QStringList{u"analyze"_s, u"--accuracy"_s, u"0.001"_s, u"--format"_s, u"json"_s, path});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << file.name << run.err.toStdString();
        const QJsonObject z = QJsonDocument::fromJson(run.out).object().value(u"z"_s).toObject();
        EXPECT_EQ(z.value(u"min"_s).toDouble(), -150000.5) << file.name;
        EXPECT_EQ(z.value(u"max"_s).toDouble(), 8000) << file.name;
    }
}

TEST_F(CliAnalyze, JsonOfADatasetNamesItsCoordinateSystem) {
    // The options are given partly as two arguments and partly with an equals sign, as in
    // --format=json, and both forms must work in one command.
    const auto run = RunTarvik(QStringList{u"analyze"_s, u"--finest"_s, u"--buffer"_s, u"0.25"_s,
                                           u"--format=json"_s, fixtures().geojson});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject analysis = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(analysis.value(u"sources"_s).toArray(), QJsonArray{fixtures().geojson});
    testing::ExpectMembers(analysis.value(u"buffer"_s).toObject(),
                           {{"mode", QJsonValue::String}, {"distance", QJsonValue::Double}});
    const QJsonValue system = analysis.value(u"coordinateSystem"_s);
    ASSERT_TRUE(system.isObject());
    // Here the dataset brings a system, so the member is an object and not the null of a typed
    // extent. A single dataset needs no reprojection, yet reprojectedFrom and operations must
    // still be there as arrays.
    testing::ExpectMembers(system.toObject(), {{"name", QJsonValue::String},
                                               {"code", QJsonValue::String},
                                               {"unit", QJsonValue::String},
                                               {"angular", QJsonValue::Bool},
                                               {"wkt2", QJsonValue::String},
                                               {"projjson", QJsonValue::Object},
                                               {"reprojectedFrom", QJsonValue::Array},
                                               {"operations", QJsonValue::Array}});
    EXPECT_EQ(system.toObject().value(u"code"_s).toString(), u"EPSG:4326"_s);
    EXPECT_TRUE(system.toObject().value(u"angular"_s).toBool());
    const catalog::Extent& e = testing::kGeojsonExtent;
    const QJsonObject extent = analysis.value(u"extent"_s).toObject();
    EXPECT_EQ(extent.value(u"minX"_s).toDouble(), e.minX);
    EXPECT_EQ(extent.value(u"maxY"_s).toDouble(), e.maxY);
    // The buffer counts in the units of the data, so 0.25 is a quarter of a degree and is
    // subtracted from the minimum X directly.
    EXPECT_EQ(analysis.value(u"bufferedExtent"_s).toObject().value(u"minX"_s).toDouble(),
              e.minX - 0.25);
    // A degree accuracy gets its size on the ground.
    const QJsonArray notes = analysis.value(u"notes"_s).toArray();
    // Stops the test when there are no notes, because the next line reads the first of them.
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_TRUE(notes[0].toString().contains(u"at the equator"_s))
        << notes[0].toString().toStdString();
}

}  // namespace
}  // namespace tarvik
