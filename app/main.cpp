#include <QApplication>

#include "output/file_size_signal.h"
#include "window/frm_tarvik.h"

int main(int argc, char* argv[]) {
    tarvik::IgnoreFileSizeSignal();
    QApplication application(argc, argv);
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    return application.exec();
}
