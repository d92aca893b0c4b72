#pragma once

// The real window loading the real module, with the GDAL fixtures and a
// pick in the real catalog dialog through its location field.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <array>
#include <memory>

#include "analysis/number_text.h"
#include "import/catalog/catalog.h"
#include "tests/import/catalog_dialog_driver.h"
#include "tests/import/open_gdal_datasets.h"
#include "tests/support/gdal_fixtures.h"
#include "tests/support/modal_answer.h"
#include "tests/support/output_menu_window.h"
#include "tests/support/queued_dialogs.h"

namespace tarvik::testing {

inline const QString kModuleFolder = QStringLiteral(TARVIK_IMPORT_MODULE_DIR);
// The class of the catalog dialog, which lives in the module.
inline constexpr char kCatalogDialog[] = "tarvik::import::CatalogDialog";

class WindowImportTest : public OutputMenuWindowTest {
  protected:
    void SetUp() override { Open(std::make_unique<QueuedDialogs>(queues_), {kModuleFolder}); }

    // Each click releases everything it opened, also when it failed.
    void TearDown() override {
        EXPECT_EQ(OpenGdalDatasetsOnceIdle([this] { return window_->importWorkersRunning(); }),
                  QStringList());
        OutputMenuWindowTest::TearDown();
    }

    const GdalFixtures& fixtures() const { return SharedFixtures(); }

    // Clicks Import or Add; the catalog dialog gets `path` typed into its
    // location field and Enter; `thenSelect` given: that item of the list
    // opened at `path`, then Select.
    void Pick(Control button, const QString& path, const QString& thenSelect = {}) {
        {
            ModalAnswer<QDialog> answer(kCatalogDialog, [&](QDialog* dialog) {
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Locate a Feature Layer"));
                EXPECT_EQ(dialog->parentWidget(), window_.get());
                EnterLocation(dialog, path);
                if (thenSelect.isEmpty()) return;
                auto* items = dialog->findChild<QTreeView*>(QStringLiteral("items"));
                const QModelIndexList found = items->model()->match(
                    items->model()->index(0, 0), Qt::DisplayRole, thenSelect, 1, Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1);
                items->setCurrentIndex(found.first());
                ClickDialogButton(dialog, "select");
            });
            QTest::mouseClick(W(button), Qt::LeftButton);
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    std::array<QString, 4> Boxes() const {
        return {window_->text(Control::txtMinX), window_->text(Control::txtMaxX),
                window_->text(Control::txtMinY), window_->text(Control::txtMaxY)};
    }
    static std::array<QString, 4> BoxesOf(const catalog::Extent& extent) {
        return {NumberToText(extent.minX), NumberToText(extent.maxX), NumberToText(extent.minY),
                NumberToText(extent.maxY)};
    }
    QString Sources() const { return window_->analysisState().varSources; }
};

}  // namespace tarvik::testing
