// Copied beside an installed tarvik, it loads the import module the way the
// program does on its first Import, and says whether that worked.

#include <QCoreApplication>
#include <cstdio>

#include "analysis/failure.h"
#include "window/import_module_loader.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        tarvik::ImportModuleLoader loader;
        loader.module();
    } catch (const tarvik::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::printf("import module loaded beside %s\n",
                qPrintable(QCoreApplication::applicationDirPath()));
    return 0;
}
