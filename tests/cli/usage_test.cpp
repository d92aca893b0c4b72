// The program's arguments: help, version and every way to get them wrong.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "cli/usage_text.h"
#include "tests/cli/program_run.h"

namespace tarvik {
namespace {

using testing::RunTarvik;

// Asking for help wins over missing arguments: "analyze --help" names neither an accuracy nor a
// dataset, which without --help would be refused with exit code 2, yet here it prints the usage
// and exits with 0.
TEST(CliUsage, HelpAndVersionNeedNoDisplay) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
          QStringList{QStringLiteral("analyze"), QStringLiteral("--help")},
          QStringList{QStringLiteral("inventory"), QStringLiteral("--help")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto run = RunTarvik(arguments);
        // The exit code and the output mean something only for a run that ended, so a run that did
        // not finish stops the test here.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("Usage: tarvik")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("tarvik analyze [OPTIONS] DATASET..."));
        EXPECT_TRUE(run.out.contains("--buffer-nesw N,E,S,W"));
        // The line break pins the row to the start of a line with an indent of two, and the final
        // space makes sure that the long name ends there.
        EXPECT_TRUE(run.out.contains("\n  -q, --quiet "));
        // Laid out from the options' own rows, still for an 80-column terminal.
        for (const QByteArray& line : run.out.split('\n'))
            EXPECT_LE(QString::fromUtf8(line).size(), 80) << line.toStdString();
        // Help that was asked for is the program's answer and belongs on standard output; a
        // warning beside it on standard error fails the test too.
        EXPECT_EQ(run.err, QByteArray());
    }
    const auto version = RunTarvik({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0);
    // TARVIK_VERSION has to be a string literal, as the compiler joins it to its neighbours. The
    // comparison is of the whole output, so one extra line or a missing line end fails.
    EXPECT_EQ(version.out, QByteArray("tarvik " TARVIK_VERSION "\n"));
    EXPECT_EQ(version.err, QByteArray());
}

// --help and --version are answered before the module that links GDAL is
// loaded, in the words of the one usage text; the dynamic loader's own
// account (LD_DEBUG=files, on standard error) says which libraries came in.
// A command that reads data is the control: there the loader does name GDAL.
TEST(CliUsage, HelpAndVersionLoadNoGdal) {
    // A copy of the test's own environment: what is removed or inserted below reaches the child
    // process and leaves the test program as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With this set, standard error carries the loader's lines as well, so the checks below search
    // run.err for names and do not compare it as a whole.
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    // The expected texts come from the same functions in cli/usage_text.h that are linked into
    // this test, so a change of wording needs no change here.
    const struct {
        QStringList arguments;
        QByteArray out;
    } answers[] = {
        {{QStringLiteral("--version")}, cli::VersionText().toUtf8()},
        {{QStringLiteral("--help")}, cli::UsageText().toUtf8()},
        {{QStringLiteral("analyze"), QStringLiteral("--help")}, cli::UsageText().toUtf8()},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.arguments.join(u' ').toStdString());
        const auto run = RunTarvik(answer.arguments, QString(), environment);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, answer.out);
        // This must hold before the next check counts for anything: if the loader wrote nothing,
        // the search for libgdal would find nothing either and pass without proof.
        EXPECT_TRUE(run.err.contains("libQt6Core")) << "the loader said nothing";
        EXPECT_FALSE(run.err.contains("libgdal"));
    }
    // The arguments are complete, with an accuracy and a dataset, so they pass the parser and the
    // run fails on the file that does not exist. Exit code 2 alone would not show this, since bad
    // arguments end with 2 as well; the mention of libgdal does.
    const auto reading = RunTarvik({QStringLiteral("analyze"), QStringLiteral("--finest"),
                                    QStringLiteral("/nonexistent/tarvik.shp")},
                                   QString(), environment);
    ASSERT_TRUE(reading.finished);
    EXPECT_EQ(reading.exitCode, 2);
    EXPECT_TRUE(reading.err.contains("libgdal"));
}

// The commands need Qt Core alone: the window's widgets and Qt's GUI come in
// only with the window, from its own module. Without arguments and without a
// display the program is the control: the window's module loads them, then
// finds no graphical session.
TEST(CliUsage, CommandsLoadNoWidgets) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One file serves both commands: analyze is given its path and inventory the folder around it,
    // so both outputs must name point.geojson.
    const QString point = folder.filePath(QStringLiteral("point.geojson"));
    QFile file(point);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A single point is enough for a successful run, although its extent has neither width nor
    // height. The two raw strings are joined into one line of GeoJSON.
    file.write(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
               R"("geometry":{"type":"Point","coordinates":[500000,4000000]}}]})");
    // Closing writes out what is buffered; the child processes started below must find the
    // complete file.
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A test runner may set this to a platform such as offscreen, with which Qt opens windows
    // without any display. The control run at the end would then not fail for want of a graphical
    // session.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const QStringList commands[] = {
        {QStringLiteral("analyze"), QStringLiteral("--finest"), point},
        {QStringLiteral("inventory"), folder.path()},
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto run = RunTarvik(arguments, QString(), environment);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains("point.geojson")) << run.out.toStdString();
        // This check does double duty: it shows that the loader reported at all, which the two
        // checks after it depend on, and that the command got as far as loading GDAL.
        EXPECT_TRUE(run.err.contains("libgdal")) << "the loader said nothing";
        EXPECT_FALSE(run.err.contains("libQt6Widgets"));
        EXPECT_FALSE(run.err.contains("libQt6Gui"));
    }
    // No arguments means the window. Its exit code is 1, which keeps a missing graphical session
    // apart from the 2 of bad arguments and unreadable data.
    const auto window = RunTarvik({}, QString(), environment);
    ASSERT_TRUE(window.finished);
    EXPECT_EQ(window.exitCode, 1);
    EXPECT_TRUE(window.err.contains("the window needs a graphical session"));
    EXPECT_TRUE(window.err.contains("libQt6Widgets"));
}

// One refused command line. The name only labels a failure in the trace; the message holds the
// varying part of the output, without the prefix and the hint that the test adds around it.
struct BadUsage {
    const char* name;
    QStringList arguments;
    const char* message;  // the line on standard error, after "tarvik: "
};

// Each row is run as a real process, and its standard error is compared as a whole. So a refusal
// has to give exactly one reason, followed by the hint, and must leave standard output empty for
// scripts that read it.
TEST(CliUsage, BadArgumentsExitTwoWithTheirReason) {
    // Turns plain literals into a QStringList, which keeps the rows of the table short enough to
    // read as command lines.
    const auto list = [](std::initializer_list<const char*> items) {
        QStringList arguments;
        for (const char* item : items) arguments << QString::fromUtf8(item);
        return arguments;
    };
    // Where a row breaks more than one rule, it also fixes which one is reported. With --accurracy
    // misspelt no accuracy is given either, but the message must name the unknown option. The
    // extent rows follow the order MINX,MINY,MAXX,MAXY: in "0,3000000,1000,0" the second value is
    // above the fourth, hence "min Y 3000000 above max Y 0".
    const BadUsage cases[] = {
        {"unknown command", list({"analyse"}), "unknown command analyse"},
        {"unknown option", list({"analyze", "--accurracy", "1", "--extent", "0,0,1,1"}),
         "analyze: unknown option --accurracy"},
        {"value missing at the end", list({"analyze", "--extent", "0,0,1,1", "--accuracy"}),
         "analyze: --accuracy needs a value"},
        {"flag with a value", list({"analyze", "--finest=yes", "--extent", "0,0,1,1"}),
         "analyze: --finest takes no value"},
        {"no accuracy", list({"analyze", "--extent", "0,0,1,1"}),
         "analyze: give --accuracy A or --finest"},
        {"accuracy and finest",
         list({"analyze", "--accuracy", "1", "--finest", "--extent", "0,0,1,1"}),
         "analyze: give --accuracy or --finest, not both"},
        {"both buffers",
         list({"analyze", "--finest", "--buffer", "1", "--buffer-nesw", "1,2,3,4", "--extent",
               "0,0,1,1"}),
         "analyze: give --buffer or --buffer-nesw, not both"},
        {"three sides",
         list({"analyze", "--finest", "--buffer-nesw", "1,2,3", "--extent", "0,0,1,1"}),
         "analyze: --buffer-nesw takes four values: NORTH,EAST,SOUTH,WEST"},
        {"five bounds", list({"analyze", "--finest", "--extent", "0,0,1,1,1"}),
         "analyze: --extent takes four values: MINX,MINY,MAXX,MAXY"},
        {"given twice", list({"analyze", "--accuracy", "1", "--accuracy=2", "--extent", "0,0,1,1"}),
         "analyze: --accuracy is given twice"},
        // Corners given upper left, lower right.
        {"min y above max y", list({"analyze", "--finest", "--extent", "0,3000000,1000,0"}),
         "analyze: --extent has min Y 3000000 above max Y 0"},
        {"min x above max x", list({"analyze", "--finest", "--extent", "10,10,0,0"}),
         "analyze: --extent has min X 10 above max X 0"},
        {"system given twice",
         list({"analyze", "--finest", "--system", "EPSG:4326", "--system=EPSG:3857", "--extent",
               "0,0,1,1"}),
         "analyze: --system is given twice"},
        {"short quiet with a value", list({"analyze", "--finest", "-q=1", "--extent", "0,0,1,1"}),
         "analyze: -q takes no value"},
        {"a short name inventory lacks", list({"inventory", "-x", "."}),
         "inventory: unknown option -x"},
        {"no extent", list({"analyze", "--finest"}),
         "analyze: give at least one dataset, or --extent"},
        {"extent and dataset", list({"analyze", "--finest", "--extent", "0,0,1,1", "a.shp"}),
         "analyze: give --extent or datasets, not both"},
        {"unknown format", list({"analyze", "--finest", "--extent", "0,0,1,1", "--format", "xml"}),
         "analyze: --format of analyze is text, json or gdal-options, not xml"},
        {"inventory format", list({"inventory", "--format", "text", "."}),
         "inventory: --format of inventory is csv or json, not text"},
        {"inventory without folder", list({"inventory"}), "inventory: give exactly one folder"},
        {"inventory of two folders", list({"inventory", ".", ".."}),
         "inventory: give exactly one folder"},
        {"version with more", list({"--version", "x"}), "--version takes no arguments"},
    };
    for (const BadUsage& usage : cases) {
        SCOPED_TRACE(usage.name);
        const auto run = RunTarvik(usage.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QByteArray());
        // For the first row this makes "tarvik: unknown command analyse", a line end, "Try 'tarvik
        // --help'." and a last line end.
        EXPECT_EQ(run.err, QByteArray("tarvik: ") + usage.message + "\nTry 'tarvik --help'.\n");
    }
}

TEST(CliUsage, NegativeValuesAndDashedNamesAreValuesNotOptions) {
    // "-10,..." follows an option that takes a value; after "--" a name
    // beginning with a dash is a dataset.
    const auto run = RunTarvik({QStringLiteral("analyze"), QStringLiteral("--extent"),
                                QStringLiteral("-10,-20,5,5"), QStringLiteral("--buffer"),
                                QStringLiteral("-1"), QStringLiteral("--accuracy=1")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A negative buffer shrinks the extent: min X -10 moves inwards by 1 to -9. The carriage
    // return in the expected text is part of the report, whose lines end in CR LF on standard
    // output as well.
    EXPECT_TRUE(run.out.contains("  Min X: -9\r\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Isotropic Buffer: -1\r\n"));

    // No such file is expected in the working directory, so the run must fail, and the way it
    // fails tells how the name was read.
    const auto dashed = RunTarvik({QStringLiteral("analyze"), QStringLiteral("--finest"),
                                   QStringLiteral("--"), QStringLiteral("-roads.shp")});
    ASSERT_TRUE(dashed.finished);
    EXPECT_EQ(dashed.exitCode, 2);
    // Taken for an option, the name would be refused by the parser with a message that begins
    // "tarvik: analyze:". This beginning shows that it was looked up as a file.
    EXPECT_TRUE(dashed.err.startsWith("tarvik: There is nothing at ")) << dashed.err.toStdString();
    // The slash before the name shows that the message gives the path that was looked up, with the
    // leading dash kept.
    EXPECT_TRUE(dashed.err.contains("/-roads.shp"));
}

}  // namespace
}  // namespace tarvik
