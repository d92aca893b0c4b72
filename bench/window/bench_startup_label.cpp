// A reference between the two: the empty window with one line of text, which
// pays for loading and shaping a font as any window with text does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "quit_on_first_expose.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(775, 603);
    QLabel label(QStringLiteral("Tarvik"), &window);
    window.winId();
    QuitOnFirstExpose quit(window.windowHandle());
    window.show();
    return application.exec();
}
