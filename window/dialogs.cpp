#include "dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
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

QString TitleForDisplay(QString title) { return title.replace(kCrLf, QStringLiteral(" ")); }

QString TextForDisplay(QString text) { return text.replace(kCrLf, QStringLiteral("\n")); }

MessageAnswer QtDialogs::messageBox(QWidget* owner, const QString& text, const QString& title,
                                    MessageButtons buttons, MessageIcon icon) {
    const QMessageBox::StandardButtons qtButtons = buttons == MessageButtons::OkCancel
                                                       ? QMessageBox::Ok | QMessageBox::Cancel
                                                       : QMessageBox::Ok;
    QMessageBox box(ToQtIcon(icon), TitleForDisplay(title), TextForDisplay(text), qtButtons, owner);
    // Layer names and typed values are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Cancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

std::optional<QString> QtDialogs::saveFileName(QWidget* owner, const QString& filter) {
    // Save appends to the file, so picking an existing one needs no question.
    const QString fileName = QFileDialog::getSaveFileName(
        owner, QString(), QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty()) return std::nullopt;
    return fileName;
}

std::optional<QString> QtDialogs::imageFileName(QWidget* owner, const QString& filters) {
    QString chosenFilter;
    QString fileName =
        QFileDialog::getSaveFileName(owner, QString(), QString(), filters, &chosenFilter);
    if (fileName.isEmpty()) return std::nullopt;
    if (QFileInfo(fileName).suffix().isEmpty()) {
        const QRegularExpressionMatch suffix =
            QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosenFilter);
        if (suffix.hasMatch()) fileName += QLatin1Char('.') + suffix.captured(1);
    }
    return fileName;
}

}  // namespace tarvik
