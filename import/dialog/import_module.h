#pragma once

// The boundary between the window and the GDAL-backed import. The window
// loads the module at run time, after its first frame, so that GDAL's
// libraries do not slow the program's start-up.

#include "analysis/analysis_state.h"
#include "analysis/controls.h"
#include "analysis/coordinate_system.h"
#include "check/check_grid.h"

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
    // Check Data: every feature of the datasets Import and Add read, read
    // again and checked on `grid` (the grid of the state's figures when
    // nothing), with the progress dialog, then the dialog of the worst
    // features. Nothing when the user cancelled; else the summary line.
    virtual std::optional<QString> cmdCheckData_Click(const AnalysisState& state,
                                                      const ExtentCoordinateSystem& system,
                                                      const std::optional<check::CheckGrid>& grid,
                                                      QWidget* owner) = 0;
    // Use the Grid of a Feature Class...: the grid of the feature class
    // picked in the catalog dialog; nothing when cancelled.
    virtual std::optional<check::CheckGrid> cmdUseGrid_Click(QWidget* owner) = 0;
    // The copied layer options of `figures` on `grid` instead of their own.
    virtual QString LayerOptionsOnGrid(const AnalysisFigures& figures,
                                       const check::CheckGrid& grid) = 0;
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
