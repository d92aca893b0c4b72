#pragma once

#include <QByteArray>
#include <QString>

namespace tarvik::cli {

// Bytes to standard output, unchanged (the report keeps its CR LF).
void WriteOut(const QByteArray& bytes);

// One message on standard error, "tarvik: " first, in UTF-8. The window's
// CR LF line ends become plain line ends there.
void Complain(const QString& message);

// A message of the window on one line, as a script reads it: its paragraphs
// and lines joined by blanks.
QString OneLine(const QString& message);

// Whether standard error is a terminal, where progress may be shown.
bool ErrorIsTerminal();
// Rewrites the one progress line on standard error; an empty text clears it.
void ShowProgress(const QString& text);

}  // namespace tarvik::cli
