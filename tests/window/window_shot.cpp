// Opens the window in one of the states the README shows, for a screenshot
// of it as a person sees it (docs/). Not a test: it runs until it is closed.
//
// usage: window_shot [start|analysis|finest-fit] [FILE.png]   (default: start)
//
// With a file it saves the window as the screen shows it at the top left of
// an 800 by 640 screen, then ends.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "window/frm_tarvik.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray state = argc > 1 ? QByteArray(argv[1]) : QByteArray("start");
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.move(0, 0);
    window.show();
    using tarvik::Control;
    QTimer::singleShot(200, &window, [&] {
        if (state == "start") return;
        // A UTM extent of 300,000 by 200,000 m, as typed.
        window.setText(Control::txtMinX, QStringLiteral("500000"));
        window.setText(Control::txtMaxX, QStringLiteral("800000"));
        window.setText(Control::txtMinY, QStringLiteral("4000000"));
        window.setText(Control::txtMaxY, QStringLiteral("4200000"));
        if (state == "analysis") window.setText(Control::cmbAccuracy, QStringLiteral("0.001"));
        const Control button = state == "analysis" ? Control::cmdApply : Control::cmdFinestFit;
        qobject_cast<QPushButton*>(window.widget(button))->click();
    });
    if (argc > 2) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        QTimer::singleShot(600, &window, [&window, file] {
            // A window the user has not reached yet shows no focus ring.
            if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
            QImage screen(800, 640, QImage::Format_RGB32);
            screen.fill(Qt::black);
            QPainter(&screen).drawPixmap(0, 0, window.grab());
            QApplication::exit(screen.save(file) ? 0 : 1);
        });
    }
    return app.exec();
}
