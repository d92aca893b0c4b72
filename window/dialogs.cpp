/*
 * Shows the program's message boxes and asks for the names of files to write, using Qt's own
 * dialogs. Messages have their line ends adapted for display, and the click is reduced to Ok or
 * Cancel. The two file pickers share one remembered folder, so a choice in either moves the
 * starting place of both; a cancelled picker returns nullopt and leaves that folder as it was.
 */
#include "dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace tarvik {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// Puts a title on one line: "Clear\r\nAll" becomes "Clear All". Only the CR LF pair is replaced; a
// lone "\n" stays. The parameter is a copy, so the caller's string is unchanged.
QString TitleForDisplay(QString title) { return title.replace(kCrLf, QStringLiteral(" ")); }

QString TextForDisplay(QString text) { return text.replace(kCrLf, QStringLiteral("\n")); }

MessageAnswer QtDialogs::messageBox(QWidget* owner, const QString& text, const QString& title,
                                    MessageButtons buttons, MessageIcon icon) {
    QMessageBox box(ToQtIcon(icon), TitleForDisplay(title), TextForDisplay(text),
                    QMessageBox::NoButton, owner);
    // Layer names and typed values are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Keeps the accepting button, whichever kind it is, because the answer is found by comparing
    // the clicked button with it rather than by reading the result of exec().
    QAbstractButton* ok = nullptr;
    if (buttons == MessageButtons::ReprojectCancel) {
        ok = box.addButton(QStringLiteral("Reproject"), QMessageBox::AcceptRole);
    } else {
        ok = box.addButton(QMessageBox::Ok);
    }
    if (buttons != MessageButtons::Ok) box.addButton(QMessageBox::Cancel);
    // Enter accepts, in boxes with a Cancel button too.
    box.setDefaultButton(qobject_cast<QPushButton*>(ok));
    box.exec();
    // Escape and the close control answer Cancel where there is one.
    return buttons != MessageButtons::Ok && box.clickedButton() != ok ? MessageAnswer::Cancel
                                                                      : MessageAnswer::Ok;
}

// Until a file has been chosen through this object, the pickers open in the process's current
// directory.
QString QtDialogs::startFolder() const {
    return lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_;
}

// Stores the folder as an absolute path, so a later change of the current directory does not move
// it.
void QtDialogs::chosen(const QString& fileName) {
    lastFolder_ = QFileInfo(fileName).absolutePath();
}

std::optional<QString> QtDialogs::saveFileName(QWidget* owner, const QString& filter) {
    // Save appends to the file, so picking an existing one needs no question.
    const QString fileName = QFileDialog::getSaveFileName(
        owner, QString(), startFolder(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty()) return std::nullopt;
    chosen(fileName);
    return fileName;
}

// Unlike saveFileName, this leaves Qt's question about overwriting an existing file switched on.
// Qt fills chosenFilter with the filter selected when the dialog closes, which decides the suffix
// below.
std::optional<QString> QtDialogs::imageFileName(QWidget* owner, const QString& filters) {
    QString chosenFilter;
    QString fileName =
        QFileDialog::getSaveFileName(owner, QString(), startFolder(), filters, &chosenFilter);
    if (fileName.isEmpty()) return std::nullopt;
    chosen(fileName);
    // A name typed with a suffix is kept as it is. Otherwise the first pattern of the chosen
    // filter supplies one: with "JPEG (*.jpg *.jpeg)", "plan" becomes "plan.jpg". A filter such as
    // "*.*" has no word characters after the dot, so nothing matches and the name stays bare.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        const QRegularExpressionMatch suffix =
            QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosenFilter);
        if (suffix.hasMatch()) fileName += QLatin1Char('.') + suffix.captured(1);
    }
    return fileName;
}

}  // namespace tarvik
