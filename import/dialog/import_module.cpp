#include "import/dialog/import_module.h"

#include <QtGlobal>

#include "import/catalog/gdal_open.h"
#include "import/dialog/dialog_catalog_picker.h"
#include "import/dialog/extent_commands.h"

namespace tarvik::import {
namespace {

class CatalogImportModule final : public ImportModule {
  public:
    void cmdImport_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                         QWidget* owner) override {
        DialogCatalogPicker picker(owner, lastFolder_);
        CatalogDatasetReader reader(owner);
        import::cmdImport_Click(state, system, controls, picker, reader);
    }
    void cmdAdd_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                      QWidget* owner) override {
        DialogCatalogPicker picker(owner, lastFolder_);
        CatalogDatasetReader reader(owner);
        import::cmdAdd_Click(state, system, controls, picker, reader);
    }

  private:
    // Where the next dialog of this run starts; never saved.
    QString lastFolder_;
};

}  // namespace
}  // namespace tarvik::import

extern "C" Q_DECL_EXPORT tarvik::ImportModule* tarvik_import_module() {
    // The window calls this on a worker thread once its first frame is up:
    // registering GDAL's drivers there spares the first Import the wait.
    tarvik::catalog::EnsureGdalDrivers();
    static tarvik::import::CatalogImportModule module;
    return &module;
}
