#pragma once

// What tests see of the stand-in import module (fake_import_module.cpp).

#include <QString>

#include "analysis/analysis_state.h"
#include "import/dialog/import_module.h"
#include "tests/support/recording_controls.h"

namespace tarvik::testing {

// The folder the stand-in is built into, under the import module's name.
inline const QString kFakeModuleDir = QStringLiteral(TARVIK_FAKE_MODULE_DIR);

// What an Import through the module tells in its data-source text: the
// click, and how often the module's factory and warm-up ran.
inline QString SeenByImport(ImportModule& module) {
    AnalysisState state;
    ExtentCoordinateSystem system;
    RecordingControls controls;
    module.cmdImport_Click(state, system, controls, nullptr);
    return state.varSources;
}

}  // namespace tarvik::testing
