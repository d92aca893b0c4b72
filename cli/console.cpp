/*
 * Writes results to standard output, and messages and progress to standard error, so that
 * redirecting one does not mix it with the other. Each write is flushed at once, which keeps a
 * progress line without a line end visible.
 */
#include "cli/console.h"

#include <unistd.h>

#include <QStringList>
#include <cstdio>

namespace tarvik::cli {

void WriteOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString OneLine(const QString& message) {
    // Empty parts are dropped, so a paragraph break leaves a single blank: "A\r\n\r\nB" becomes "A
    // B".
    return message.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(u' ');
}

void Complain(const QString& message) {
    QString text = QStringLiteral("tarvik: ") + message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ShowProgress(const QString& text) {
    // Carriage return, the text, and erase to the end of the line.
    const QByteArray bytes = "\r" + text.toUtf8() + "\x1b[K";
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace tarvik::cli
