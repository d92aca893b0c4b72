#include "import_module_loader.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <chrono>
#include <utility>

#include "analysis/failure.h"
#include "import/dialog/import_module.h"

namespace tarvik {

ImportModuleLoader::ImportModuleLoader()
    : ImportModuleLoader(
          {QCoreApplication::applicationDirPath(),
           QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tarvik")}) {}

ImportModuleLoader::ImportModuleLoader(QStringList folders) : folders_(std::move(folders)) {}

ImportModuleLoader::~ImportModuleLoader() {
    if (preload_.valid()) preload_.wait();
}

void ImportModuleLoader::startPreload() {
    if (preload_.valid() || outcome_) return;
    preload_ = std::async(std::launch::async, [this] { return load(); });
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

ImportModuleLoader::Outcome& ImportModuleLoader::outcome() {
    if (outcome_) return *outcome_;
    if (!preload_.valid()) {
        outcome_ = load();
        return *outcome_;
    }
    const bool waiting = preload_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (waiting) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    outcome_ = preload_.get();
    if (waiting) QGuiApplication::restoreOverrideCursor();
    return *outcome_;
}

ImportModule& ImportModuleLoader::module() {
    if (ImportModule* loaded = outcome().module) return *loaded;
    // Not kept: the next click looks again, in case the module was put in
    // place meanwhile.
    const QStringList reasons = std::exchange(outcome_, std::nullopt)->reasons;
    throw Failure(failure_number::kModuleLoadFailure, QStringLiteral("Tarvik"),
                  QStringLiteral("Import and Add are not available: the import module could not "
                                 "be loaded.\r\n%1")
                      .arg(reasons.join(QStringLiteral("\r\n"))));
}

}  // namespace tarvik
