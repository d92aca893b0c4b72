#include "import_module_loader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <string>
#include <utility>
#include <vector>

#include "analysis/failure.h"
#include "import/dialog/import_module.h"

namespace tarvik {

ImportModuleLoader::ImportModuleLoader()
    : ImportModuleLoader(
          {QCoreApplication::applicationDirPath(),
           QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tarvik")}) {}

ImportModuleLoader::ImportModuleLoader(QStringList folders) : folders_(std::move(folders)) {}

void ImportModuleLoader::startPreload() {
    if (preloaded_ || outcome_) return;
    // Plain file names and the system's loader only: the worker may still run
    // while the program ends, when nothing of Qt may be touched any more.
    std::vector<std::string> files;
    for (const QString& folder : std::as_const(folders_)) {
        files.push_back(
            QFile::encodeName(
                QDir(folder).filePath(
                    QStringLiteral("lib%1.so").arg(QString::fromLatin1(kImportModuleName))))
                .toStdString());
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    preloaded_ = done;
    preload_.start([files = std::move(files), done](const BackgroundWork::Job&) {
        // The handle is never closed: the module stays for the program's life,
        // and QLibrary then finds it loaded.
        for (const std::string& file : files) {
            if (::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL) != nullptr) break;
        }
        done->store(true);
    });
}

ImportModuleLoader::Outcome ImportModuleLoader::load() {
    const QString baseName = QString::fromLatin1(kImportModuleName);
    Outcome outcome;
    for (const QString& folder : std::as_const(folders_)) {
        // QLibrary adds the platform's prefix and suffix (libtarvik_import.so).
        library_.setFileName(QDir(folder).filePath(baseName));
        if (!library_.load()) {
            outcome.reasons << library_.errorString();
            continue;
        }
        const auto factory =
            reinterpret_cast<ImportModuleFactory>(library_.resolve(kImportModuleFactory));
        outcome.module = factory ? factory() : nullptr;
        if (outcome.module) return outcome;
        const QString reason = factory ? QStringLiteral("%1: %2 returned no module")
                                       : QStringLiteral("%1: it has no function %2");
        outcome.reasons << reason.arg(library_.fileName(),
                                      QString::fromLatin1(kImportModuleFactory));
        library_.unload();
    }
    return outcome;
}

bool ImportModuleLoader::workersRunning() const {
    // The module's workers are counted here too: the background helper is
    // one shared library for the program and its modules.
    return RunningBackgroundJobs() > 0;
}

ImportModule& ImportModuleLoader::module() {
    if (!outcome_) {
        // Loading again waits for the system's loader while the worker holds it.
        const bool waiting = preloaded_ && !preloaded_->load();
        if (waiting) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        outcome_ = load();
        if (waiting) QGuiApplication::restoreOverrideCursor();
    }
    if (ImportModule* loaded = outcome_->module) return *loaded;
    // Not kept: the next click looks again, in case the module was put in
    // place meanwhile.
    const QStringList reasons = std::exchange(outcome_, std::nullopt)->reasons;
    throw Failure(failure_number::kModuleLoadFailure,
                  QStringLiteral("Import and Add are not available: the import module could not "
                                 "be loaded.\r\n%1")
                      .arg(reasons.join(QStringLiteral("\r\n"))));
}

}  // namespace tarvik
