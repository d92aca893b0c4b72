#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <future>
#include <optional>

namespace tarvik {

class ImportModule;

// Loads the import module and keeps it for the program's life. The window
// links neither the module nor GDAL, so that it starts fast; the window
// starts the load in the background once its first frame is up, so that the
// first Import is as quick as the next.
class ImportModuleLoader {
  public:
    // Folders searched in order: next to the executable, then where an
    // installed program keeps its modules.
    ImportModuleLoader();
    explicit ImportModuleLoader(QStringList folders);
    // Waits for a load still in flight: the library cannot be left half loaded.
    ~ImportModuleLoader();

    // Starts loading on a worker thread; does nothing once started.
    void startPreload();

    // The module's one instance, waiting with the busy cursor for a load
    // still in flight. Raises a Failure whose description says why when no
    // folder holds a module that loads.
    ImportModule& module();

  private:
    struct Outcome {
        ImportModule* module = nullptr;
        QStringList reasons;  // one per folder tried, when none served
    };
    Outcome load();
    Outcome& outcome();

    QStringList folders_;
    QLibrary library_;
    std::future<Outcome> preload_;
    std::optional<Outcome> outcome_;
};

}  // namespace tarvik
