#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

namespace tarvik {

class ImportModule;

// Loads the import module on first use and keeps it for the program's life.
// The window links neither the module nor GDAL, so that it starts fast.
class ImportModuleLoader {
  public:
    // Folders searched in order: next to the executable, then where an
    // installed program keeps its modules.
    ImportModuleLoader();
    explicit ImportModuleLoader(QStringList folders);

    // The module's one instance. Raises a Failure whose description says
    // why when no folder holds a module that loads.
    ImportModule& module();

  private:
    QStringList folders_;
    QLibrary library_;
    ImportModule* module_ = nullptr;
};

}  // namespace tarvik
