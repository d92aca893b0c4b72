// The import module is loaded in the background once the window has painted
// its first frame, so that the first Import does not wait for GDAL.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "analysis/failure.h"
#include "import/dialog/import_module.h"
#include "tests/window/fake_import_module.h"
#include "window/frm_tarvik.h"
#include "window/import_module_loader.h"

namespace tarvik {
namespace {

using testing::FreshFakeModule;
using testing::SeenByImport;

// Whether this process has mapped the import module from that folder.
bool ModuleMappedFrom(const QString& folder) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return QString::fromUtf8(maps.readAll())
        .contains(folder + QStringLiteral("/libtarvik_import.so"));
}

TEST(ImportModulePreload, PreloadedModuleIsTheOneImportUsesMadeOnce) {
    const FreshFakeModule fake;
    ASSERT_TRUE(fake.isValid());
    ImportModuleLoader loader({fake.folder()});
    loader.startPreload();
    loader.startPreload();
    ImportModule& module = loader.module();
    EXPECT_EQ(&loader.module(), &module);
    const QString seen = SeenByImport(module);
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

TEST(ImportModulePreload, WindowLoadsAndWarmsTheModuleAfterItsFirstFrameWithoutAClick) {
    const FreshFakeModule fake;
    ASSERT_TRUE(fake.isValid());
    ASSERT_FALSE(ModuleMappedFrom(fake.folder()));
    FrmTarvik window(nullptr, std::make_unique<ImportModuleLoader>(QStringList{fake.folder()}));
    window.Form_Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ModuleMappedFrom(fake.folder()); }, 10000))
        << "the module was not loaded within 10 s of the first frame";
    // The warm-up runs once the load is done, still before any click.
    QTest::qWait(500);
    QTest::mouseClick(window.widget(Control::cmdImport), Qt::LeftButton);
    const QString seen = window.analysisState().varSources;
    EXPECT_TRUE(seen.contains(QStringLiteral("after 1 factory call(s), 1 warm-up(s)")))
        << seen.toStdString();
}

}  // namespace
}  // namespace tarvik
