// Starts the program's window as the program does and quits on its first
// frame.
#include <QApplication>

#include "quit_on_first_expose.h"
#include "window/frm_tarvik.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.winId();  // creates the native window so that its expose can be watched
    QuitOnFirstExpose quit(window.windowHandle());
    window.show();
    return application.exec();
}
