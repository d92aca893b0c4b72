// The import module is loaded in the background once the window has painted
// its first frame, so that the first Import does not wait for GDAL.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/failure.h"
#include "import/dialog/import_module.h"
#include "tests/support/recording_controls.h"
#include "window/frm_tarvik.h"
#include "window/import_module_loader.h"

namespace tarvik {
namespace {

const QString kFakeModuleDir = QStringLiteral(TARVIK_FAKE_MODULE_DIR);

// Whether this process has mapped the import module from that folder.
bool ModuleMappedFrom(const QString& folder) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return QString::fromUtf8(maps.readAll())
        .contains(folder + QStringLiteral("/libtarvik_import.so"));
}

// What the fake module saw of the loader: it counts its factory's calls.
QString SeenByModule(ImportModule& module) {
    AnalysisState state;
    ExtentCoordinateSystem system;
    testing::RecordingControls controls;
    module.cmdImport_Click(state, system, controls, nullptr);
    return state.varSources;
}

TEST(ImportModulePreload, PreloadedModuleIsTheOneImportUsesMadeOnce) {
    ImportModuleLoader loader({kFakeModuleDir});
    loader.startPreload();
    loader.startPreload();
    ImportModule& module = loader.module();
    EXPECT_EQ(&loader.module(), &module);
    const QString seen = SeenByModule(module);
    EXPECT_TRUE(seen.contains(QStringLiteral("after 1 factory call(s)"))) << seen.toStdString();
}

TEST(ImportModulePreload, FailedPreloadIsReportedAtTheClickAndTriedAgainAtTheNext) {
    QTemporaryDir empty;
    ImportModuleLoader loader({empty.path()});
    loader.startPreload();
    for (int click = 0; click < 2; ++click) {
        try {
            loader.module();
            ADD_FAILURE() << "click " << click << " found a module in an empty folder";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.description().contains(empty.path()))
                << failure.description().toStdString();
        }
    }
}

TEST(ImportModulePreload, WindowStartsTheLoadAfterItsFirstFrameWithoutAClick) {
    ASSERT_FALSE(ModuleMappedFrom(kFakeModuleDir));
    FrmTarvik window(nullptr, std::make_unique<ImportModuleLoader>(QStringList{kFakeModuleDir}));
    window.Form_Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([] { return ModuleMappedFrom(kFakeModuleDir); }, 10000))
        << "the module was not loaded within 10 s of the first frame";
}

}  // namespace
}  // namespace tarvik
