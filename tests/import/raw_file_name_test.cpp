// Files and folders whose names are not valid UTF-8: listed, opened by their
// real bytes, shown with U+FFFD for each such byte, and written so into the
// report; a name in valid UTF-8 is unaffected.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "analysis/number_text.h"
#include "base/file_name_bytes.h"
#include "import/catalog/catalog.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/source_access.h"
#include "import/commands/extent_commands.h"
#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/dialog_catalog_picker.h"
#include "output/save_analysis.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_controls.h"

namespace tarvik::import {
namespace {

using namespace Qt::StringLiterals;
using catalog::EntryKind;
using catalog::Extent;

// Two rectangles from x0: the union is kUnion shifted by x0.
constexpr Extent kFirst{0.5, 20.25, 10.75, 30.0};
constexpr Extent kSecond{5.0, 25.0, 15.5, 40.125};
// The minimums come from kFirst and the maximums from kSecond, which holds only while kFirst
// starts lower and kSecond ends higher on both axes: {0.5, 20.25, 15.5, 40.125}. These figures are
// exact in binary, also after 1000 or 2000 is added to x, so the imported extents can be compared
// as text.
constexpr Extent kUnion{kFirst.minX, kFirst.minY, kSecond.maxX, kSecond.maxY};

Extent Shifted(const Extent& e, double x0) { return {e.minX + x0, e.minY, e.maxX + x0, e.maxY}; }

void AddRectangle(OGRLayer& layer, const Extent& e) {
    OGRLinearRing ring;
    ring.addPoint(e.minX, e.minY);
    ring.addPoint(e.maxX, e.minY);
    ring.addPoint(e.maxX, e.maxY);
    ring.addPoint(e.minX, e.maxY);
    ring.closeRings();
    OGRPolygon polygon;
    polygon.addRing(&ring);
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer.GetLayerDefn()));
    // SetGeometry and addRing store copies, so the ring and the polygon may stay on the stack.
    feature->SetGeometry(&polygon);
    ASSERT_EQ(layer.CreateFeature(feature.get()), OGRERR_NONE);
}

// Written under a valid name: GDAL is not what is tested here.
void WriteRectangles(const QString& path, const char* driverName, double x0) {
    catalog::EnsureGdalDrivers();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    ASSERT_NE(driver, nullptr);
    // The three zeros and GDT_Unknown ask for a dataset without raster bands. The unique pointer
    // closes it when the function returns, which writes out what is still buffered; SetUp renames
    // two of the results right afterwards and relies on that.
    GDALDatasetUniquePtr dataset(
        driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset) << path.toStdString();
    OGRLayer* layer = dataset->CreateLayer("rectangles", nullptr, wkbPolygon, nullptr);
    ASSERT_NE(layer, nullptr);
    AddRectangle(*layer, Shifted(kFirst, x0));
    AddRectangle(*layer, Shifted(kSecond, x0));
}

// Gives every file "<stem>.*" in `folder` the raw name "<rawStem>.*".
void RenameStem(const QByteArray& folder, const QString& stem, const QByteArray& rawStem) {
    // The sidecars must move with the .shp, because the shapefile driver finds .shx and .dbf by
    // the same stem. The folder itself has to be valid UTF-8 here, as QDir is given it decoded.
    const QStringList names = QDir(QString::fromUtf8(folder)).entryList({stem + u".*"_s});
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        // The suffix keeps its dot: "latin1.shp" without the 6 characters of "latin1" leaves
        // ".shp", and the new name becomes "caf\xE9.shp".
        const QByteArray suffix = name.mid(stem.size()).toUtf8();
        // The C function takes the bytes as they are; QFile::rename would encode a QString as
        // UTF-8 and could not produce a lone 0xE9.
        ASSERT_EQ(::rename((folder + '/' + name.toUtf8()).constData(),
                           (folder + '/' + rawStem + suffix).constData()),
                  0)
            << name.toStdString();
    }
}

// root/caf\xE9.shp (.shx, .dbf), root/caf\xC3\xA9.shp (é in UTF-8, and
// its sidecars), root/donn\xE9es/x\xFF.geojson.
class RawFileNames : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        root_ = temp_.path().toUtf8();
        // The offsets 0, 1000 and 2000 tell the files apart: if one café name were resolved to the
        // other shapefile, the imported extent would be off by 1000 in x.
        WriteRectangles(temp_.filePath(u"latin1.shp"_s), "ESRI Shapefile", 0);
        RenameStem(root_, u"latin1"_s, "caf\xE9");
        WriteRectangles(temp_.filePath(u"caf\u00E9.shp"_s), "ESRI Shapefile", 1000);
        // The literal is split because a hex escape takes in the hex digits that follow it: in
        // "\xE9es" the first e would belong to the escape.
        const QByteArray folder = root_ +
                                  "/donn\xE9"
                                  "es";
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        // Created in the root under a valid name, then moved by its bytes into the raw folder,
        // which must exist by then because rename does not create it.
        WriteRectangles(temp_.filePath(u"points.geojson"_s), "GeoJSON", 2000);
        ASSERT_EQ(::rename((root_ + "/points.geojson").constData(),
                           (folder + "/x\xFF.geojson").constData()),
                  0);
    }
    // QTemporaryDir cannot see, so cannot remove, names that are not UTF-8.
    void TearDown() override {
        // On POSIX a std::filesystem::path holds raw bytes, so the walk reaches these names. With
        // the error_code overload a file system failure is reported by the EXPECT below instead of
        // being thrown.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(root_.toStdString()), error);
        EXPECT_FALSE(error) << error.message();
    }
    // The catalog path of `raw` below the root.
    QString At(const QByteArray& raw) const { return DecodeFileName(root_ + '/' + raw); }
    // Builds the expected text for display: U+FFFD stands in it literally, and the root needs no
    // replacement because it is valid UTF-8. The result of At, by contrast, still leads back to
    // the bytes.
    QString Shown(const QString& shownBelowRoot) const {
        return QString::fromUtf8(root_) + u'/' + shownBelowRoot;
    }

    QTemporaryDir temp_;
    QByteArray root_;
};

struct Listed {
    QString name;
    EntryKind kind;
    bool operator==(const Listed&) const = default;
};
// Prints the encoded bytes as percent escapes, so a failure shows "caf%E9.shp" and "caf%C3%A9.shp"
// apart even where a terminal could not.
void PrintTo(const Listed& item, std::ostream* out) {
    *out << EncodeFileName(item.name).toPercentEncoding().toStdString() << ':' << int(item.kind);
}

std::vector<Listed> Names(const std::vector<catalog::Entry>& entries) {
    std::vector<Listed> names;
    for (const catalog::Entry& entry : entries) names.push_back({entry.name, entry.kind});
    return names;
}

TEST_F(RawFileNames, ListedByTheirBytesSidecarsHiddenFoldersFirst) {
    // The root holds two shapefiles with their sidecars and one folder, yet three entries are
    // expected: .shx and .dbf count as part of their .shp.
    const std::vector<catalog::Entry> entries = catalog::ListFolder(QString::fromUtf8(root_));
    // é (U+00E9) sorts before the escape of the byte 0xE9 (U+DCE9).
    EXPECT_EQ(Names(entries),
              (std::vector<Listed>{{DecodeFileName("donn\xE9"
                                                   "es"),
                                    EntryKind::Folder},
                                   {u"caf\u00E9.shp"_s, EntryKind::Layer},
                                   {DecodeFileName("caf\xE9.shp"), EntryKind::Layer}}));
    for (const catalog::Entry& entry : entries)
        EXPECT_EQ(entry.catalogPath, QString::fromUtf8(root_) + u'/' + entry.name);

    const std::vector<catalog::Entry> inner =
        catalog::ListFolder(At("donn\xE9"
                               "es"));
    EXPECT_EQ(Names(inner),
              (std::vector<Listed>{{DecodeFileName("x\xFF.geojson"), EntryKind::Layer}}));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].catalogPath, At("donn\xE9"
                                       "es/x\xFF.geojson"));
    struct stat status {};
    ASSERT_EQ(::stat((root_ + "/donn\xE9"
                              "es/x\xFF.geojson")
                         .constData(),
                     &status),
              0);
    EXPECT_EQ(inner[0].size, std::optional<qint64>(status.st_size));
}

TEST_F(RawFileNames, MessagesShowTheReplacementCharacter) {
    try {
        catalog::RequireReadableSource(At("gone\xE9.shp"));
        ADD_FAILURE() << "no failure for a missing file";
    } catch (const Failure& failure) {
        // The path passed in carries the escape for 0xE9, a lone surrogate without a valid UTF-8
        // form, so the description has to have it replaced before anyone prints it.
        EXPECT_EQ(failure.description(), u"There is nothing at "_s + Shown(u"gone\uFFFD.shp"_s));
    }
}

struct DatasetCase {
    const char* name;
    QByteArray raw;  // below the root
    QString shown;   // below the root
    double x0;
};

void PrintTo(const DatasetCase& c, std::ostream* out) { *out << c.name; }

class RawFileNameDatasets : public RawFileNames,
                            public ::testing::WithParamInterface<DatasetCase> {};

TEST_P(RawFileNameDatasets, IdentifiedDetailedAndImportedUnderTheShownName) {
    const DatasetCase& c = GetParam();
    const QString path = At(c.raw);

    const catalog::Pick pick = catalog::Identify(path);
    EXPECT_EQ(pick.kind, catalog::PickKind::Dataset);
    // The pick must keep the path with its escapes: U+FFFD does not tell which byte it replaced,
    // so the file could not be opened again from the shown name.
    EXPECT_EQ(pick.catalogText, path);
    const catalog::Details details = catalog::ReadDetails(path);
    EXPECT_EQ(details.featureCount, std::optional<long long>(2));

    AnalysisState state;
    ExtentCoordinateSystem system;
    testing::RecordingControls controls;
    CatalogDatasetReader reader(nullptr);
    ImportEnvelope(state, system, controls, reader, path);
    const Extent expected = Shifted(kUnion, c.x0);
    EXPECT_EQ(controls.text(Control::txtMinX), NumberToText(expected.minX));
    EXPECT_EQ(controls.text(Control::txtMaxX), NumberToText(expected.maxX));
    EXPECT_EQ(controls.text(Control::txtMinY), NumberToText(expected.minY));
    EXPECT_EQ(controls.text(Control::txtMaxY), NumberToText(expected.maxY));
    EXPECT_EQ(state.varSources, Shown(c.shown));

    // The saved report, in UTF-8, names the source as shown.
    const QString report = QString::fromUtf8(root_) + u"/report.txt"_s;
    cmdApply_Click(state, controls);  // the header comes first, whatever Apply then finds
    // Queued before the click, as cmdSave_Click asks for the file name while it runs.
    controls.answerNextSaveDialog(report);
    cmdSave_Click(state, controls);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray record = file.readAll();
    // Compared as bytes: U+FFFD is EF BF BD in UTF-8, so a raw 0xE9 or a leftover escape in the
    // report would fail here.
    EXPECT_TRUE(record.startsWith("Domain analysis on:  " + Shown(c.shown).toUtf8() + "\r\n"))
        << record.left(200).toStdString();
}

// The middle case is the control: a valid UTF-8 name beside its Latin-1 twin, expected to be shown
// unchanged. The lambda turns the case name into the test's suffix, so a new name must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Names, RawFileNameDatasets,
                         ::testing::Values(DatasetCase{"Latin1Shapefile", "caf\xE9.shp",
                                                       u"caf\uFFFD.shp"_s, 0},
                                           DatasetCase{"Utf8ShapefileUnaffected", "caf\xC3\xA9.shp",
                                                       u"caf\u00E9.shp"_s, 1000},
                                           DatasetCase{"GeojsonInLatin1Folder",
                                                       "donn\xE9"
                                                       "es/x\xFF.geojson",
                                                       u"donn\uFFFDes/x\uFFFD.geojson"_s, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog shows U+FFFD in the list and the location field, reads the
// details and picks the real path, also when Enter is pressed in the field.
TEST_F(RawFileNames, DialogShowsTheReplacementCharacterAndPicksTheRealPath) {
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter in the location field" : "Select button");
        // A new dialog for each round, so that the pick of the first cannot satisfy the second.
        CatalogDialog dialog(nullptr, QString::fromUtf8(root_));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString path = At("caf\xE9.shp");
        int row = -1;
        for (int r = 0; r < dialog.model().rowCount(); ++r)
            if (dialog.model().entry(r).catalogPath == path) row = r;
        ASSERT_GE(row, 0);
        const QModelIndex index = dialog.model().index(row, CatalogListModel::NameColumn);
        EXPECT_EQ(dialog.model().data(index, Qt::DisplayRole).toString(), u"caf\uFFFD.shp"_s);

        auto* list = dialog.findChild<QTreeView*>(u"items"_s);
        // visualRect gives a usable click position only for a row that lies within the viewport.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        EXPECT_EQ(testing::LocationField(&dialog)->text(), Shown(u"caf\uFFFD.shp"_s));
        // The details arrive after the click has returned, so the label below has its count only
        // once they are there.
        ASSERT_TRUE(testing::WaitForDetails(dialog));
        EXPECT_EQ(dialog.findChild<QLabel*>(u"detailsFeatureCount"_s)->text(), u"2"_s);

        if (byEnter)
            QTest::keyClick(testing::LocationField(&dialog), Qt::Key_Return);
        else
            testing::ClickDialogButton(&dialog, "select");
        EXPECT_EQ(dialog.picked(), std::optional<QString>(path));
    }
}

TEST_F(RawFileNames, DialogOpensAFolderNamedInLatin1) {
    CatalogDialog dialog(nullptr, At("donn\xE9"
                                     "es"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(testing::LocationField(&dialog)->text(), Shown(u"donn\uFFFDes"_s));
    ASSERT_EQ(dialog.model().rowCount(), 1);
    EXPECT_EQ(dialog.model().entry(0).catalogPath, At("donn\xE9"
                                                      "es/x\xFF.geojson"));
    // Enter on the unedited field stays in the folder rather than failing.
    QTest::keyClick(testing::LocationField(&dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.location().path, At("donn\xE9"
                                         "es"));
    EXPECT_EQ(dialog.findChild<QLabel*>(u"status"_s)->text(), QString());
}

}  // namespace
}  // namespace tarvik::import
