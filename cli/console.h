#pragma once

#include <QByteArray>
#include <QString>

namespace tarvik::cli {

// UTF-8 text to standard output; its line ends stay as they are (the report
// keeps its CR LF), every other control character becomes U+FFFD.
void WriteOut(const QByteArray& bytes);

// One message on standard error, "tarvik: " first, in UTF-8 and cleaned as
// standard output is. The window's CR LF line ends become plain line ends
// there.
void Complain(const QString& message);

// A message of the window on one line, as a script reads it: its paragraphs
// and lines joined by blanks.
QString OneLine(const QString& message);

// Whether standard error is a terminal, where progress may be shown.
bool ErrorIsTerminal();
// Rewrites the one progress line on standard error, every control character
// of the text as U+FFFD; an empty text clears it.
void ShowProgress(const QString& text);

}  // namespace tarvik::cli
