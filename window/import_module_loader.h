#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "base/background_work.h"

namespace tarvik {

class ImportModule;

// Loads the import module and keeps it for the program's life. The window
// links neither the module nor GDAL, so that it starts fast; once its first
// frame is up it has the system map the module and GDAL's libraries in the
// background, so that the first Import is as quick as the next.
class ImportModuleLoader {
  public:
    // Folders searched in order: next to the executable, then where an
    // installed program keeps its modules.
    ImportModuleLoader();
    explicit ImportModuleLoader(QStringList folders);

    // Maps the module on a worker thread; does nothing once started. The
    // worker only asks the system's loader, which keeps what it loaded, so
    // the program need not wait for it when it ends meanwhile.
    void startPreload();

    // Whether the background load has ended, well or not.
    bool preloadFinished() const { return preloaded_ && preloaded_->load(); }

    // The module's one instance, made on this thread. A click while the
    // background load runs waits for it with the busy cursor. Raises a
    // Failure whose description says why when no folder holds a module that
    // loads.
    ImportModule& module();

    // Whether the background load, or a worker of the loaded module, still
    // runs.
    bool workersRunning() const;

  private:
    struct Outcome {
        ImportModule* module = nullptr;
        QStringList reasons;  // one per folder tried, when none served
    };
    Outcome load();

    QStringList folders_;
    QLibrary library_;
    std::shared_ptr<const std::atomic<bool>> preloaded_;  // set once the worker is done
    std::optional<Outcome> outcome_;
    // Nothing is posted: module() polls the flag above.
    BackgroundWork preload_{nullptr};
};

}  // namespace tarvik
