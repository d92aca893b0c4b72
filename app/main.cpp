#include <QApplication>

#include "cli/cli_launch.h"
#include "output/file_size_signal.h"
#include "window/frm_tarvik.h"

int main(int argc, char* argv[]) {
    tarvik::IgnoreFileSizeSignal();
    // Arguments are for the command line, which needs no display.
    if (argc > 1) return tarvik::RunCommandLine(argc, argv);
    QApplication application(argc, argv);
    // The dock matches the window to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.Tarvik"));
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    return application.exec();
}
