#include <QApplication>

#include "window/frm_tarvik.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The dock matches the window to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.Tarvik"));
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    return application.exec();
}
