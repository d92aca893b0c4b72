#pragma once

// What a user does in the catalog dialog, by the objectNames of its parts.

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace tarvik::testing {

inline QLineEdit* LocationField(QWidget* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("location"));
}

// Replaces the location field's text by typing, then presses Enter.
inline void EnterLocation(QWidget* dialog, const QString& typed) {
    QLineEdit* location = LocationField(dialog);
    location->selectAll();
    QTest::keyClicks(location, typed);
    QTest::keyClick(location, Qt::Key_Return);
}

inline void ClickDialogButton(QWidget* dialog, const char* objectName) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(objectName)),
                      Qt::LeftButton);
}

// The details are read on a worker thread: waits until they are shown.
template <class Dialog>
bool WaitForDetails(const Dialog& dialog) {
    const bool done = QTest::qWaitFor([&] { return !dialog.readingDetails(); }, 10000);
    // The last result is posted before the reader goes idle.
    QCoreApplication::processEvents();
    return done;
}

}  // namespace tarvik::testing
