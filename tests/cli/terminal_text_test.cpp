// What a file name, an option or a dataset's text could make a terminal do:
// every text that the program writes to standard error or standard output
// arrives with its control characters as U+FFFD, whichever route it takes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "tests/cli/program_run.h"
#include "tests/support/fixture_writing.h"

namespace tarvik {
namespace {

using testing::ProgramRun;
using testing::RunTarvikWithBytes;

const QByteArray kReplacement = "\xEF\xBF\xBD";

struct HostileText {
    const char* name;
    QByteArray bytes;
    QByteArray shown;  // as every route must show it
};

const HostileText kHostileTexts[] = {
    {"csi erasing the screen", "a\x1b[2Jb", "a" + kReplacement + "[2Jb"},
    {"osc setting the title, ended by bel", "a\x1b]0;owned\x07z",
     "a" + kReplacement + "]0;owned" + kReplacement + "z"},
    {"c1 csi in utf8",
     "a\xC2\x9B"
     "31mb",
     "a" + kReplacement + "31mb"},
    {"raw c1 csi byte",
     "a\x9B"
     "31mb",
     "a" + kReplacement + "31mb"},
    {"delete",
     "a\x7F"
     "b",
     "a" + kReplacement + "b"},
    {"backspace", "abc\x08\x08x", "abc" + kReplacement + kReplacement + "x"},
    {"carriage return", "a\rforged", "a" + kReplacement + "forged"},
};

// Whether the bytes hold only text a terminal prints: UTF-8 without any C0
// control but the line ends, DEL or C1 control.
::testing::AssertionResult OnlyPrintable(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) return ::testing::AssertionFailure() << "not UTF-8";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool lineEnd =
            text[i] == u'\n' || (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
        if (text[i].category() == QChar::Other_Control && !lineEnd) {
            return ::testing::AssertionFailure()
                   << "control U+" << std::hex << static_cast<int>(text[i].unicode()) << " at "
                   << std::dec << i;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Route {
    const char* name;
    std::function<ProgramRun(const QByteArray& hostile)> run;
    // What must come out, from the hostile text as shown.
    std::function<QByteArray(const QByteArray& shown)> out;
    std::function<QByteArray(const QByteArray& shown)> err;
    int exitCode;
};

// UTM zone 35 north, after the name of the system.
const QByteArray kUtm35Body =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],"
    "PARAMETER[\"central_meridian\",27],PARAMETER[\"scale_factor\",0.9996],"
    "PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]";

const QByteArray kUnreadable = ".geojson: Try a different datatype!: Exception on datatype";

// A folder with one file of the hostile name that holds no data, and a
// shapefile whose coordinate system bears the name.
class FolderWithName {
  public:
    explicit FolderWithName(const QByteArray& name) {
        path_ = QFile::encodeName(folder_.path());
        const QString shapefile = folder_.filePath(QStringLiteral("system.shp"));
        testing::WriteWktLayer("ESRI Shapefile", shapefile, "EPSG:32635",
                               {"POINT (500000 4000000)"});
        QFile projection(folder_.filePath(QStringLiteral("system.prj")));
        EXPECT_TRUE(projection.open(QIODevice::WriteOnly | QIODevice::Truncate));
        projection.write("PROJCS[\"" + name + "\"," + kUtm35Body);
        file_ = path_ + "/" + name + ".geojson";
        const int descriptor = ::open(file_.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(descriptor, 0) << file_.toStdString();
        if (descriptor >= 0) {
            EXPECT_EQ(::write(descriptor, "not json", 8), 8);
            ::close(descriptor);
        }
    }
    // The folder removes only names that are UTF-8.
    ~FolderWithName() { ::unlink(file_.constData()); }
    FolderWithName(const FolderWithName&) = delete;
    FolderWithName& operator=(const FolderWithName&) = delete;

    const QByteArray& path() const { return path_; }

  private:
    QTemporaryDir folder_;
    QByteArray path_;
    QByteArray file_;
};

std::vector<Route> Routes() {
    const QByteArray missing = "/nonexistent-tarvik-folder/";
    return {
        {"message about a missing dataset",
         [=](const QByteArray& hostile) {
             return RunTarvikWithBytes({"analyze", "--finest", missing + hostile + ".shp"});
         },
         [](const QByteArray&) { return QByteArray(); },
         [=](const QByteArray& shown) {
             return "tarvik: There is nothing at " + missing + shown + ".shp\n";
         },
         2},
        {"usage error of an unknown option",
         [](const QByteArray& hostile) {
             return RunTarvikWithBytes({"analyze", "--" + hostile, "--finest"});
         },
         [](const QByteArray&) { return QByteArray(); },
         [](const QByteArray& shown) {
             return "tarvik: analyze: unknown option --" + shown + "\nTry 'tarvik --help'.\n";
         },
         2},
        {"usage error of a rejected format",
         [](const QByteArray& hostile) {
             return RunTarvikWithBytes(
                 {"analyze", "--finest", "--extent", "0,0,1,1", "--format", hostile});
         },
         [](const QByteArray&) { return QByteArray(); },
         [](const QByteArray& shown) {
             return "tarvik: analyze: --format of analyze is text, json or gdal-options, not " +
                    shown + "\nTry 'tarvik --help'.\n";
         },
         2},
        {"usage error of an unknown command",
         [](const QByteArray& hostile) { return RunTarvikWithBytes({hostile}); },
         [](const QByteArray&) { return QByteArray(); },
         [](const QByteArray& shown) {
             return "tarvik: unknown command " + shown + "\nTry 'tarvik --help'.\n";
         },
         2},
    };
}

TEST(CliTerminalText, HostileTextsArriveCleanedOnEveryRoute) {
    for (const Route& route : Routes()) {
        for (const HostileText& hostile : kHostileTexts) {
            SCOPED_TRACE(std::string(route.name) + ", " + hostile.name);
            const ProgramRun run = route.run(hostile.bytes);
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, route.exitCode);
            EXPECT_TRUE(OnlyPrintable(run.out));
            EXPECT_TRUE(OnlyPrintable(run.err));
            EXPECT_EQ(run.out, route.out(hostile.shown));
            EXPECT_EQ(run.err, route.err(hostile.shown));
        }
    }
}

// The inventory's rows on standard output, as CSV and as JSON, and its
// message on standard error, for a file of the hostile name and a system
// named so; and the system's name in the analysis as JSON.
TEST(CliTerminalText, InventoryRowsAndMessagesArriveCleaned) {
    for (const HostileText& hostile : kHostileTexts) {
        SCOPED_TRACE(hostile.name);
        const FolderWithName folder(hostile.bytes);
        const QByteArray path = folder.path() + "/" + hostile.shown;
        const QByteArray message = path + kUnreadable;

        const ProgramRun csv = RunTarvikWithBytes({"inventory", folder.path()});
        ASSERT_TRUE(csv.finished);
        EXPECT_EQ(csv.exitCode, 2);
        EXPECT_TRUE(OnlyPrintable(csv.out));
        EXPECT_TRUE(OnlyPrintable(csv.err));
        EXPECT_TRUE(
            csv.out.contains("\r\n" + path + ".geojson" + QByteArray(21, ',') + message + "\r\n"))
            << csv.out.toStdString();
        EXPECT_EQ(csv.err, "tarvik: " + message + "\n");
        EXPECT_TRUE(csv.out.contains(hostile.shown)) << csv.out.toStdString();

        const ProgramRun json =
            RunTarvikWithBytes({"inventory", "--format", "json", folder.path()});
        ASSERT_TRUE(json.finished);
        EXPECT_EQ(json.exitCode, 2);
        EXPECT_TRUE(OnlyPrintable(json.out));
        EXPECT_TRUE(json.out.contains("\"path\": \"" + path + ".geojson\""))
            << json.out.toStdString();
        EXPECT_TRUE(json.out.contains("\"message\": \"" + message + "\""));

        const ProgramRun analysis = RunTarvikWithBytes(
            {"analyze", "--finest", "--format", "json", folder.path() + "/system.shp"});
        ASSERT_TRUE(analysis.finished);
        EXPECT_EQ(analysis.exitCode, 0) << analysis.err.toStdString();
        EXPECT_TRUE(OnlyPrintable(analysis.out));
        EXPECT_TRUE(analysis.out.contains("\"name\": \"a")) << analysis.out.toStdString();
    }
}

}  // namespace
}  // namespace tarvik
