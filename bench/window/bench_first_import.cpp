// Times the first and the second click on Import, each from the click until
// the catalog dialog is shown, in a window started as the program starts it.
// The first click comes PAUSE milliseconds after the window's first frame,
// as a user's would; with the module loaded in the background meanwhile,
// the first click should cost what the second does.
//
// usage: bench_first_import [PAUSE_MS]   (default 500; prints both in ms)

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "window/frm_tarvik.h"

namespace {

// Notes when the first dialog of a click is shown, and closes it.
class DialogWatch : public QObject {
  public:
    QElapsedTimer clock;
    qint64 shownAfterNs = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && shownAfterNs < 0) {
            shownAfterNs = clock.nsecsElapsed();
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

double ClickImport(tarvik::FrmTarvik& window, DialogWatch& watch) {
    auto* import = static_cast<QPushButton*>(window.widget(tarvik::Control::cmdImport));
    watch.shownAfterNs = -1;
    watch.clock.start();
    QTest::mouseClick(import, Qt::LeftButton);
    return watch.shownAfterNs / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const int pauseMs = argc > 1 ? std::atoi(argv[1]) : 500;
    DialogWatch watch;
    application.installEventFilter(&watch);
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(pauseMs);
    const double first = ClickImport(window, watch);
    const double second = ClickImport(window, watch);
    std::printf("first %.2f ms, second %.2f ms\n", first, second);
    return first < 0 || second < 0 ? 1 : 0;
}
