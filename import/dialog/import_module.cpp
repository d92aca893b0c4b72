/*
 * Connects the main window's buttons to the import code through one module object, handed out by
 * an exported C function. Each click builds its dialog and reader on the stack for the given owner
 * window and passes them to a free function that does the work, so between clicks the object keeps
 * only two folder strings. Nothing here catches a failure, so it reaches the caller.
 */
#include "import/dialog/import_module.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include "base/background_work.h"
#include "import/catalog/feature_class_grid.h"
#include "import/catalog/gdal_open.h"
#include "import/commands/extent_commands.h"
#include "import/dialog/catalog_dialog.h"
#include "import/dialog/check_commands.h"
#include "import/dialog/dialog_catalog_picker.h"
#include "import/dialog/system_dialog.h"
#include "import/postgis/running_queries.h"

namespace tarvik::import {
namespace {

class CatalogImportModule final : public ImportModule {
  public:
    // GDAL is set up (gdal_guards.h) before any worker can touch it.
    CatalogImportModule() {
        catalog::EnsureGdalDrivers();
        catalog::CancelQueriesOnTermination();
    }

    void cmdImport_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                         QWidget* owner) override {
        DialogCatalogPicker picker(owner, lastFolder_, lastPickFolder_);
        CatalogDatasetReader reader(owner);
        import::cmdImport_Click(state, system, controls, picker, reader);
    }
    void cmdAdd_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                      QWidget* owner) override {
        // The same two strings as for Import and Use Grid, so the three buttons share one memory
        // of folders.
        DialogCatalogPicker picker(owner, lastFolder_, lastPickFolder_);
        CatalogDatasetReader reader(owner);
        import::cmdAdd_Click(state, system, controls, picker, reader);
    }

    void cmdCoordinateSystem_Click(ExtentCoordinateSystem& system, Controls& controls,
                                   QWidget* owner) override {
        DialogSystemPicker picker(owner);
        CatalogDatasetReader reader(owner);
        import::cmdCoordinateSystem_Click(system, controls, picker, reader);
    }

    std::optional<QString> cmdCheckData_Click(const AnalysisState& state,
                                              const ExtentCoordinateSystem& system,
                                              const std::optional<check::CheckGrid>& grid,
                                              QWidget* owner) override {
        return RunCheckData(CheckRequestOf(state, system, grid), owner);
    }

    std::optional<check::CheckGrid> cmdUseGrid_Click(QWidget* owner) override {
        DialogCatalogPicker picker(owner, lastFolder_, lastPickFolder_);
        const std::optional<QString> picked = picker.DoModalOpen();
        // A cancelled dialog ends here, before any data is read.
        if (!picked) return std::nullopt;
        return catalog::ReadFeatureClassGrid(*picked);
    }

    QString LayerOptionsOnGrid(const AnalysisFigures& figures,
                               const check::CheckGrid& grid) override {
        // The qualifier is needed: without it the name would find this member, which would call
        // itself without end.
        return check::LayerOptionsOnGrid(figures, grid);
    }

    void warmUp() override {
        // One dialog rendered off screen on an empty folder decodes the
        // style's icons and loads the fonts the first dialog would; nothing
        // is opened but that folder.
        const QTemporaryDir empty;
        // The dialog is a temporary, gone at the end of this statement and so before `empty`
        // removes its folder. Being a widget, it needs the GUI thread. Without a temporary folder
        // this step is skipped.
        if (empty.isValid()) CatalogDialog(nullptr, empty.path()).grab();
        catalog::EnsureGdalDrivers();
    }

  private:
    // Where the next dialog of this run starts, and the folder of its last
    // pick; never saved.
    QString lastFolder_;
    QString lastPickFolder_;
};

}  // namespace
}  // namespace tarvik::import

// The module is built on the first call, which also runs the GDAL setup in its constructor; later
// calls return the same pointer. It is a static object, so the caller must not delete it.
extern "C" Q_DECL_EXPORT tarvik::ImportModule* tarvik_import_module() {
    static tarvik::import::CatalogImportModule module;
    return &module;
}
