#include "import_module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <utility>

#include "analysis/failure.h"
#include "import/dialog/import_module.h"

namespace tarvik {
ImportModuleLoader::ImportModuleLoader()
    : ImportModuleLoader(
          {QCoreApplication::applicationDirPath(),
           QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tarvik")}) {}

ImportModuleLoader::ImportModuleLoader(QStringList folders) : folders_(std::move(folders)) {}

ImportModule& ImportModuleLoader::module() {
    if (module_) return *module_;

    const QString baseName = QString::fromLatin1(kImportModuleName);
    QStringList reasons;
    for (const QString& folder : std::as_const(folders_)) {
        // QLibrary adds the platform's prefix and suffix (libtarvik_import.so).
        library_.setFileName(QDir(folder).filePath(baseName));
        if (!library_.load()) {
            reasons << library_.errorString();
            continue;
        }
        const auto factory =
            reinterpret_cast<ImportModuleFactory>(library_.resolve(kImportModuleFactory));
        ImportModule* module = factory ? factory() : nullptr;
        if (module) {
            module_ = module;
            return *module_;
        }
        const QString reason = factory ? QStringLiteral("%1: %2 returned no module")
                                       : QStringLiteral("%1: it has no function %2");
        reasons << reason.arg(library_.fileName(), QString::fromLatin1(kImportModuleFactory));
        library_.unload();
    }
    throw Failure(failure_number::kModuleLoadFailure, QStringLiteral("Tarvik"),
                  QStringLiteral("Import and Add are not available: the import module could not "
                                 "be loaded.\r\n%1")
                      .arg(reasons.join(QStringLiteral("\r\n"))));
}

}  // namespace tarvik
