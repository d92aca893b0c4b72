// Check Data and Use the Grid of a Feature Class... through the real
// window, the real module and its real dialogs, on data written in the test.

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "tests/check/gdal_round_trip.h"
#include "tests/import/window_import_fixture.h"
#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ModalAnswer;
using testing::WindowImportTest;

constexpr char kCheckDialog[] = "tarvik::import::CheckDialog";
// The picture's colours (import/dialog/feature_picture.h); the module's
// symbols are its own.
const QColor kBefore(0, 96, 208);
const QColor kAfter(208, 32, 0);

// A sliver whose offsets are less than half a step of 0.001 collapses; the
// square already lies on the steps.
const std::vector<std::string> kParcels = {
    "POLYGON ((1000 2000,1000 2000.0004,1005 2000.0001,1010 2000.0004,1010 2000,1000 2000))",
    "POLYGON ((1001 2001,1003 2001,1003 2003,1001 2003,1001 2001))"};

int PixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
    }
    return count;
}

class WindowCheckTest : public WindowImportTest {
  protected:
    void SetUp() override {
        WindowImportTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        GDALAllRegister();
        parcels_ = folder_.filePath(u"parcels.gpkg"_s);
        testing::WriteGeopackageLayer(parcels_, "parcels", kParcels);
    }

    void ImportAndApply(const QString& accuracy) {
        Pick(Control::cmdImport, parcels_ + u"/parcels"_s);
        ASSERT_TRUE(queues_.messages.empty());
        Type(Control::cmbAccuracy, accuracy);
        Click(Control::cmdApply);
    }

    // Clicks Check Data, or its entry in the output menu; `inDialog` sees
    // the check dialog, which is then closed.
    void CheckData(const std::function<void(QDialog*)>& inDialog, bool fromMenu = false) {
        ModalAnswer<QDialog> answer(kCheckDialog, [&](QDialog* dialog) {
            EXPECT_EQ(dialog->parentWidget(), window_.get());
            inDialog(dialog);
            dialog->reject();
        });
        if (fromMenu) {
            // The entry runs once the menu is gone.
            EXPECT_TRUE(ChooseFromOutputMenu("Check Data"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, 10000));
        } else {
            Click(Control::cmdCheckData);
        }
        EXPECT_TRUE(answer.answered());
    }

    QString CheckLine() const { return window_->caption(Control::lblCheck); }

    QTemporaryDir folder_;
    QString parcels_;
};

// The sliver is the worst feature; picking it draws it as read and as
// stored; the window's line is the dialog's, and is read out.
TEST_F(WindowCheckTest, CheckDataListsTheCollapsedSliverAndDrawsIt) {
    EXPECT_FALSE(W(Control::cmdCheckData)->isEnabled());
    ImportAndApply(u"0.001"_s);
    ASSERT_TRUE(W(Control::cmdCheckData)->isEnabled());
    EXPECT_EQ(W(Control::cmdUseGrid)->accessibleName(), u"Use the Grid of a Feature Class..."_s);

    QString dialogLine;
    CheckData([&](QDialog* dialog) {
        dialogLine = dialog->findChild<QLabel*>(u"summary"_s)->text();
        auto* features = dialog->findChild<QTableWidget*>(u"features"_s);
        ASSERT_TRUE(features);
        ASSERT_GE(features->rowCount(), 1);
        EXPECT_EQ(features->item(0, 0)->text(), parcels_ + u"/parcels"_s);
        EXPECT_EQ(features->item(0, 1)->text(), u"1"_s);
        EXPECT_EQ(features->item(0, 2)->text(), u"collapses"_s);
        EXPECT_FALSE(features->item(0, 3)->text().isEmpty());
        features->selectRow(0);
        QWidget* picture = dialog->findChild<QWidget*>(u"picture"_s);
        ASSERT_TRUE(picture);
        const QImage drawn = picture->grab().toImage();
        EXPECT_GT(PixelsOf(drawn, kBefore), 0);
        EXPECT_GT(PixelsOf(drawn, kAfter), 0);
    });
    EXPECT_EQ(dialogLine, u"At 0.001: 1 of 2 features collapses, every vertex inside the domain"_s);
    EXPECT_EQ(CheckLine(), dialogLine);
    EXPECT_TRUE(W(Control::lblCheck)->isVisible());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(W(Control::lblCheck));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), dialogLine);
    EXPECT_TRUE(queues_.messages.empty());

    // Stale, as the figures are, after a change; fresh again once the inputs
    // are those it was checked on.
    Type(Control::cmbAccuracy, u"0.01"_s);
    EXPECT_NE(CheckLine(), dialogLine);
    EXPECT_TRUE(CheckLine().startsWith(dialogLine));
    EXPECT_FALSE(W(Control::cmdCheckData)->isEnabled());
    Click(Control::cmdApply);
    EXPECT_NE(CheckLine(), dialogLine) << "checked at another accuracy";
    EXPECT_TRUE(W(Control::cmdCheckData)->isEnabled());
    Type(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
    EXPECT_EQ(CheckLine(), dialogLine);

    Click(Control::cmdClearAll);
    EXPECT_FALSE(W(Control::lblCheck)->isVisible());
    TypeExtent("0", "10", "0", "10", "0.001");
    Click(Control::cmdApply);
    EXPECT_FALSE(W(Control::cmdCheckData)->isEnabled()) << "a typed extent has no features";
}

// A dataset gone since Import: the message names it, and no line is shown.
TEST_F(WindowCheckTest, ADatasetThatCannotBeReadIsToldByName) {
    ImportAndApply(u"0.001"_s);
    ASSERT_TRUE(QFile::remove(parcels_));
    Click(Control::cmdCheckData);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_TRUE(queues_.messages[0].text.contains(u"parcels.gpkg"_s))
        << queues_.messages[0].text.toStdString();
    EXPECT_FALSE(W(Control::lblCheck)->isVisible());
}

// An existing class's grid, picked in the real catalog dialog, is the
// target of the check and of the copied options until Clear All.
TEST_F(WindowCheckTest, TheGridOfAFeatureClassIsTheTargetOfTheCheckAndTheOptions) {
    const QString gdb = folder_.filePath(u"city.gdb"_s);
    ASSERT_EQ(testing::RunOgr2ogrWords(gdb, parcels_, {},
                                       u"-nln roads -lco XORIGIN=0 -lco YORIGIN=0 "
                                       u"-lco XYSCALE=1000 -lco XYTOLERANCE=0.01"_s)
                  .exitCode,
              0);
    ImportAndApply(u"0.0001"_s);
    ASSERT_TRUE(ChooseFromOutputMenu("Copy GDAL Layer Options"));
    const QString own = QGuiApplication::clipboard()->text();

    // A GeoPackage layer has no such grid: told, and nothing is taken.
    Pick(Control::cmdUseGrid, parcels_ + u"/parcels"_s);
    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_TRUE(queues_.messages[0].text.contains(u"file geodatabase"_s))
        << queues_.messages[0].text.toStdString();
    EXPECT_FALSE(W(Control::lblCheck)->isVisible());
    queues_.messages.clear();

    Pick(Control::cmdUseGrid, gdb + u"/roads"_s);
    ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
    EXPECT_TRUE(CheckLine().contains(u"roads"_s)) << CheckLine().toStdString();
    ASSERT_TRUE(ChooseFromOutputMenu("Copy GDAL Layer Options"));
    const QString onGrid = QGuiApplication::clipboard()->text();
    EXPECT_NE(onGrid, own);
    EXPECT_TRUE(onGrid.startsWith(u"-lco XORIGIN=0 -lco YORIGIN=0 -lco XYSCALE=1000 "_s))
        << onGrid.toStdString();

    // The output panel keeps the figures of the typed accuracy.
    EXPECT_EQ(window_->analysisState().figures->accuracy, 0.0001);
    QString dialogLine;
    CheckData(
        [&](QDialog* dialog) { dialogLine = dialog->findChild<QLabel*>(u"summary"_s)->text(); },
        true);
    EXPECT_TRUE(dialogLine.startsWith(u"On the grid of roads"_s)) << dialogLine.toStdString();
    EXPECT_TRUE(CheckLine().contains(dialogLine));

    Click(Control::cmdClearAll);
    EXPECT_FALSE(W(Control::lblCheck)->isVisible());
    ImportAndApply(u"0.0001"_s);
    ASSERT_TRUE(ChooseFromOutputMenu("Copy GDAL Layer Options"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), own);
}

}  // namespace
}  // namespace tarvik
