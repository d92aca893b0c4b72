#include <QApplication>

#include "window/frm_tarvik.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    return application.exec();
}
