/*
 * Checks how the loader picks the import module from a list of folders, and what it raises when no
 * folder will do. The failing cases go through LoadFailure, which turns the raised Failure into
 * its description, so that they can look for the folders tried, the file or the missing factory's
 * name in it. The last test takes the successful path and calls module() twice on one loader.
 */
#include "window/import_module_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "analysis/failure.h"
#include "import/dialog/import_module.h"
#include "tests/support/qt_printers.h"
#include "tests/window/fake_import_module.h"

namespace tarvik {
namespace {

using testing::kFakeModuleDir;
using testing::SeenByImport;

const QString kNoFactoryModuleDir = QStringLiteral(TARVIK_NO_FACTORY_MODULE_DIR);

// The description of the failure that module() raises.
QString LoadFailure(ImportModuleLoader& loader) {
    try {
        loader.module();
    } catch (const Failure& failure) {
        return failure.description();
    }
    // A module that loads gives an empty text, so the tests' checks for a message also fail when
    // nothing was raised.
    return QString();
}

class ImportModuleLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(empty_.isValid() && junk_.isValid()); }

    QTemporaryDir empty_;
    QTemporaryDir junk_;
};

TEST_F(ImportModuleLoaderTest, MissingModuleNamesEveryFolderTried) {
    QTemporaryDir other;
    ImportModuleLoader loader({empty_.path(), other.path()});
    const QString description = LoadFailure(loader);
    EXPECT_TRUE(description.startsWith(QStringLiteral("Import and Add are not available")))
        << description.toStdString();
    EXPECT_TRUE(description.contains(empty_.path())) << description.toStdString();
    EXPECT_TRUE(description.contains(other.path())) << description.toStdString();
}

TEST_F(ImportModuleLoaderTest, FileThatIsNoLibraryFails) {
    QFile file(QDir(junk_.path()).filePath(QStringLiteral("libtarvik_import.so")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    ImportModuleLoader loader({junk_.path()});
    const QString description = LoadFailure(loader);
    EXPECT_TRUE(description.contains(file.fileName())) << description.toStdString();
}

TEST_F(ImportModuleLoaderTest, LibraryWithoutFactoryFails) {
    ImportModuleLoader loader({kNoFactoryModuleDir});
    const QString description = LoadFailure(loader);
    EXPECT_TRUE(description.contains(QStringLiteral("tarvik_import_module")))
        << description.toStdString();
}

TEST_F(ImportModuleLoaderTest, FirstFolderThatHoldsAModuleIsUsedAndItsFactoryRunsOnce) {
    // The loader has to pass over an empty folder and a library without the factory before it
    // reaches the fake module.
    ImportModuleLoader loader({empty_.path(), kNoFactoryModuleDir, kFakeModuleDir});
    const QString first = SeenByImport(loader.module());
    EXPECT_TRUE(first.startsWith(QStringLiteral("Import by nobody after "))) << first.toStdString();
    // The text counts the factory calls so far, so a second call would change it.
    EXPECT_EQ(SeenByImport(loader.module()), first);
}

}  // namespace
}  // namespace tarvik
