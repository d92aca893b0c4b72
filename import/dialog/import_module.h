#pragma once

// The boundary between the window and the GDAL-backed import. The window
// loads the module at run time, after its first frame, so that GDAL's
// libraries do not slow the program's start-up.

#include "analysis/analysis_state.h"
#include "analysis/controls.h"
#include "analysis/coordinate_system.h"

class QWidget;

namespace tarvik {

class ImportModule {
  public:
    virtual ~ImportModule() = default;
    // The Import and Add buttons. `owner` is the main window, the parent of
    // the catalog dialog and of any progress dialog; `system` is the window's
    // record of the extent's coordinate system.
    virtual void cmdImport_Click(AnalysisState& state, ExtentCoordinateSystem& system,
                                 Controls& controls, QWidget* owner) = 0;
    virtual void cmdAdd_Click(AnalysisState& state, ExtentCoordinateSystem& system,
                              Controls& controls, QWidget* owner) = 0;
    // The System... button: the system the extent is planned in.
    virtual void cmdCoordinateSystem_Click(ExtentCoordinateSystem& system, Controls& controls,
                                           QWidget* owner) = 0;
    // Called once while the window is idle after the module was loaded, so
    // that the first Import does no more than the next.
    virtual void warmUp() {}
};

// The module's base name (libtarvik_import.so) and its one factory symbol.
inline constexpr char kImportModuleName[] = "tarvik_import";
inline constexpr char kImportModuleFactory[] = "tarvik_import_module";
using ImportModuleFactory = ImportModule* (*)();

}  // namespace tarvik

// Returns the module's one instance, owned by the module.
extern "C" tarvik::ImportModule* tarvik_import_module();
