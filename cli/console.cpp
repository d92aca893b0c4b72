#include "cli/console.h"

#include <unistd.h>

#include <QStringList>
#include <cstdio>

#include "analysis/display_text.h"

namespace tarvik::cli {
namespace {

// Every text reaches the terminal through here, cleaned as the report
// cleans a name: no escape sequence, carriage return or backspace of a
// file name, an option or a dataset's own text acts on the terminal.
void Write(std::FILE* stream, const QString& text, ControlCharacters controls) {
    const QByteArray bytes = DisplayText(text, controls).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace

void WriteOut(const QByteArray& bytes) {
    Write(stdout, QString::fromUtf8(bytes), ControlCharacters::ReplacedButLineEnds);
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
    Write(stderr, text + u'\n', ControlCharacters::ReplacedButLineEnds);
    std::fflush(stderr);
}

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ShowProgress(const QString& text) {
    // Carriage return, the text on its one line, and erase to the end of the
    // line.
    std::fputs("\r", stderr);
    Write(stderr, text, ControlCharacters::Replaced);
    std::fputs("\x1b[K", stderr);
    std::fflush(stderr);
}

}  // namespace tarvik::cli
