#include "app/window_module.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/graphical_session.h"
#include "window/frm_tarvik.h"

extern "C" __attribute__((visibility("default"))) int tarvik_window_main(int argc, char** argv) {
    // Qt keeps a reference to the count for the application's life, which
    // ends before this returns.
    const std::unique_ptr<QApplication> application = tarvik::StartGraphicalSession(argc, argv);
    // The dock matches the window to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.Tarvik"));
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    const int status = application->exec();
    // A worker blocked in GDAL for good would hold the process after the
    // window is gone: Qt's thread pool and the import module wait for their
    // workers as they are torn down. Nothing is left to keep, so end now.
    if (window.importWorkersRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
