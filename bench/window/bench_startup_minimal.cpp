// The baseline: an empty window of the same size, started and ended the same
// way as the program's window.
#include <QApplication>
#include <QWidget>

#include "quit_on_first_expose.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(775, 603);
    window.winId();
    QuitOnFirstExpose quit(window.windowHandle());
    window.show();
    return application.exec();
}
