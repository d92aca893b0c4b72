#include "import/dialog/import_module.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include "import/catalog/gdal_open.h"
#include "import/commands/extent_commands.h"
#include "import/dialog/catalog_dialog.h"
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

    void warmUp() override {
        // One dialog rendered off screen on an empty folder decodes the
        // style's icons and loads the fonts the first dialog would; nothing
        // is opened but that folder.
        const QTemporaryDir empty;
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

extern "C" Q_DECL_EXPORT tarvik::ImportModule* tarvik_import_module() {
    static tarvik::import::CatalogImportModule module;
    return &module;
}
