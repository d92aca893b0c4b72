#pragma once

// What tests see of the stand-in import module (fake_import_module.cpp).

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "analysis/analysis_state.h"
#include "import/dialog/import_module.h"
#include "tests/support/recording_controls.h"

namespace tarvik::testing {

// The folder the stand-in is built into, under the import module's name.
inline const QString kFakeModuleDir = QStringLiteral(TARVIK_FAKE_MODULE_DIR);

// A folder of its own holding a copy of the stand-in, so that a test sees a
// module no earlier test of the same process has loaded.
class FreshFakeModule {
  public:
    FreshFakeModule() {
        const QString name = QStringLiteral("/libtarvik_import.so");
        copied_ = folder_.isValid() && QFile::copy(kFakeModuleDir + name, folder_.path() + name);
    }
    bool isValid() const { return copied_; }
    QString folder() const { return folder_.path(); }

  private:
    QTemporaryDir folder_;
    bool copied_ = false;
};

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
