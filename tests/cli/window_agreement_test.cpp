// The command line and the real window, on the same inputs, give the same
// bytes: what the window's Save appends is what analyze prints and appends,
// and the window's copied layer options are analyze's gdal-options.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "analysis/layer_options.h"
#include "tests/cli/program_run.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/modal_answer.h"
#include "tests/support/window_fixture.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;

// The import dialog's class as text, for ModalAnswer to know it by. The compiler does not check
// it, so a rename of the class has to be repeated here.
constexpr char kCatalogDialog[] = "tarvik::import::CatalogDialog";

// A file that cannot be opened gives a marker instead of an empty array, so that two missing
// reports can never pass for two equal empty ones at the check of their first words.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// One analysis as a user clicks it, and as a script asks for it.
struct Analysis {
    const char* name;
    QStringList imported;                    // the first is imported, the others added
    // Beware of the order: both X values come first here, while --extent wants
    // MINX,MINY,MAXX,MAXY. Arguments reorders them.
    std::array<const char*, 4> typedExtent;  // min X, max X, min Y, max Y, when nothing is imported
    // Null when there is no isotropic buffer; with nesw empty as well, the analysis has no buffer.
    // At most one of the two may be set, since analyze refuses both.
    const char* isotropic;
    std::array<const char*, 4> nesw;  // when the first is not null
    const char* accuracy;             // null: Finest Fit
};

// Runs an analysis twice from one description: SaveInWindow clicks it together in a real window,
// and Arguments words it for the command line. Both end in files in folder_, which the test
// compares.
class CliWindowAgreement : public testing::WindowFixture {
  protected:
    static void SetUpTestSuite() { folder_ = new QTemporaryDir; }
    static void TearDownTestSuite() { delete folder_; }
    // Besides the call before the test, the test calls this itself for each analysis, to start
    // from a fresh window. The dialogs work on queues_ itself, so answers pushed later are found
    // and messages can be read back there.
    void SetUp() override {
        Open(std::make_unique<testing::QueuedDialogs>(queues_),
             {QStringLiteral(TARVIK_IMPORT_MODULE_DIR)});
    }

    void Pick(Control button, const QString& path) {
        // Enter opens a feature dataset: it is picked whole where it is
        // listed, in its geodatabase, with Select.
        const bool opens = path == testing::SharedFixtures().fileGeodatabase + u"/Transport"_s;
        // Must be in place before the click at the end: the click opens a modal dialog and does
        // not return until that dialog is closed, so the lambda has to act from within.
        testing::ModalAnswer<QDialog> answer(kCatalogDialog, [&](QDialog* dialog) {
            testing::EnterLocation(dialog,
                                   opens ? testing::SharedFixtures().fileGeodatabase : path);
            // For other paths, entering the location has already made the choice.
            if (!opens) return;
            auto* items = dialog->findChild<QTreeView*>(u"items"_s);
            const QModelIndexList found = items->model()->match(
                items->model()->index(0, 0), Qt::DisplayRole, u"Transport"_s, 1, Qt::MatchExactly);
            // Guards found.first(), which must not be called on an empty list. A failure leaves
            // the lambda, not the test.
            ASSERT_EQ(found.size(), 1);
            items->setCurrentIndex(found.first());
            testing::ClickDialogButton(dialog, "select");
        });
        QTest::mouseClick(W(button), Qt::LeftButton);
    }

    // Clicks the analysis in the window and saves it; returns the file's bytes.
    QByteArray SaveInWindow(const Analysis& analysis, const QString& file) {
        // The first dataset goes through Import and the later ones through Add, which joins them
        // to what is there. Arguments lists them in the same order.
        for (qsizetype i = 0; i < analysis.imported.size(); ++i) {
            Pick(i == 0 ? Control::cmdImport : Control::cmdAdd, analysis.imported[i]);
        }
        if (analysis.imported.isEmpty()) {
            const auto& e = analysis.typedExtent;
            TypeExtent(e[0], e[1], e[2], e[3]);
        }
        // The same precedence for every row: isotropic, then four sides, else the buffer controls
        // are left untouched.
        if (analysis.isotropic) {
            Click(Control::rbtIsotropic);
            Type(Control::txtIBuffer, QString::fromUtf8(analysis.isotropic));
        } else if (analysis.nesw[0]) {
            Click(Control::rbtAnisotropic);
            // In the order of nesw, north, east, south, west, because the loop pairs the two by
            // index.
            const Control sides[] = {Control::txtNBuffer, Control::txtEBuffer, Control::txtSBuffer,
                                     Control::txtWBuffer};
            for (int i = 0; i < 4; ++i) Type(sides[i], QString::fromUtf8(analysis.nesw[i]));
        }
        // Extent and buffer are in by now; Apply or Finest Fit comes after them so that the saved
        // figures take them into account.
        if (analysis.accuracy) {
            Type(Control::cmbAccuracy, QString::fromUtf8(analysis.accuracy));
            QTest::mouseClick(W(Control::cmdApply), Qt::LeftButton);
        } else {
            QTest::mouseClick(W(Control::cmdFinestFit), Qt::LeftButton);
        }
        // The answer has to be queued before the click, as Save asks for the file name while the
        // click is being handled.
        queues_.saveAnswers.push_back(file);
        QTest::mouseClick(W(Control::cmdSave), Qt::LeftButton);
        return ReadAll(file);
    }

    static QStringList Arguments(const Analysis& analysis, const char* format) {
        QStringList arguments{u"analyze"_s, u"--format"_s, QString::fromLatin1(format)};
        if (analysis.accuracy) {
            arguments << u"--accuracy"_s << QString::fromUtf8(analysis.accuracy);
        } else {
            arguments << u"--finest"_s;
        }
        if (analysis.isotropic) arguments << u"--buffer"_s << QString::fromUtf8(analysis.isotropic);
        if (analysis.nesw[0]) {
            const auto& s = analysis.nesw;
            arguments << u"--buffer-nesw"_s
                      << QString::fromUtf8(s[0]) + u',' + QString::fromUtf8(s[1]) + u',' +
                             QString::fromUtf8(s[2]) + u',' + QString::fromUtf8(s[3]);
        }
        if (analysis.imported.isEmpty()) {
            const auto& e = analysis.typedExtent;
            // Indices 0, 2, 1, 3 turn the window's order into the option's: {"-120.5", "1e6",
            // "35.25", "2E6"} becomes "-120.5,35.25,1e6,2E6". The texts are passed on as typed, so
            // both sides parse the same spelling.
            arguments << u"--extent"_s
                      << QString::fromUtf8(e[0]) + u',' + QString::fromUtf8(e[2]) + u',' +
                             QString::fromUtf8(e[1]) + u',' + QString::fromUtf8(e[3]);
        }
        return arguments + analysis.imported;
    }

    static inline QTemporaryDir* folder_ = nullptr;  // the reports both write
};

TEST_F(CliWindowAgreement, ReportAndLayerOptionsAreTheWindowsBytes) {
    const testing::GdalFixtures& f = testing::SharedFixtures();
    const Analysis analyses[] = {
        {"a shapefile with an isotropic buffer", {f.shapefile}, {}, "10.0", {}, "0.001"},
        {"two GeoPackage layers, four buffers, Finest Fit",
         {f.geopackage + u"/parcels"_s, f.geopackage + u"/roads"_s},
         {},
         nullptr,
         {"1", "2.5", "3", "4"},
         nullptr},
        {"a feature dataset and a feature class added",
         {f.fileGeodatabase + u"/Transport"_s, f.fileGeodatabase + u"/parks"_s},
         {},
         nullptr,
         {},
         "0.0001"},
        {"degrees, Finest Fit past the list", {f.geojson}, {}, nullptr, {}, nullptr},
        {"a rotated raster", {f.geotiff}, {}, "-5", {}, "0.01"},
        {"a typed extent", {}, {"-120.5", "1e6", "35.25", "2E6"}, nullptr, {}, "0.5"},
    };
    int run = 0;
    for (const Analysis& analysis : analyses) {
        SCOPED_TRACE(analysis.name);
        // The old window goes first, because its dialogs refer to queues_, which the next line
        // replaces. Only then does SetUp open a new one.
        window_.reset();
        queues_ = {};
        SetUp();
        const QString windowFile = folder_->filePath(u"window%1.txt"_s.arg(run));
        // The number goes up here, after both names have used it, so window0.txt and cli0.txt
        // belong to the same analysis and no report is appended to an earlier one.
        const QString cliFile = folder_->filePath(u"cli%1.txt"_s.arg(run++));
        const QByteArray saved = SaveInWindow(analysis, windowFile);
        ASSERT_FALSE(queues_.messages.empty());
        EXPECT_EQ(queues_.messages.back().text, u"Your parameters have been saved."_s);
        // Rules out an empty file and the marker of ReadAll, so the comparisons below are between
        // real reports.
        ASSERT_TRUE(saved.startsWith("Domain analysis on:  ")) << saved.toStdString();

        // The option lands behind the dataset names that Arguments puts last, so the parser must
        // accept options after names too.
        const auto text =
            testing::RunTarvik(Arguments(analysis, "text") + QStringList{u"--append"_s, cliFile});
        ASSERT_TRUE(text.finished);
        EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
        EXPECT_EQ(text.err, QByteArray());
        EXPECT_EQ(text.out, saved);
        EXPECT_EQ(ReadAll(cliFile), saved);

        const auto options = testing::RunTarvik(Arguments(analysis, "gdal-options"));
        ASSERT_TRUE(options.finished);
        // The figures are optional and are dereferenced on the next line.
        ASSERT_TRUE(window_->analysisState().figures);
        // The final line end is added by the command alone; the window's text has none.
        EXPECT_EQ(options.out, GdalLayerOptions(*window_->analysisState().figures).toUtf8() + "\n");
    }
}

}  // namespace
}  // namespace tarvik
