#pragma once

// Answers the next modal dialog from a timer, while the code under test
// waits in the dialog's own event loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tarvik::testing {

// Runs `answer` once on the first modal widget that appears (polled every
// 10 ms). The timer belongs to the application and stops itself.
inline void AnswerNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        timer->stop();
        answer(modal);
        // Only now: the answer may spin event loops that would run a deferred delete.
        timer->deleteLater();
    });
    timer->start(10);
}

}  // namespace tarvik::testing
