#pragma once

#include <QString>

namespace tarvik {

// Whether control characters are shown as they are (the catalog's own
// lists and messages) or as U+FFFD (what reaches the report or a message of
// the window, where a file name must not start a line of its own); or as
// U+FFFD except the line ends LF and CR LF of a text of several lines (what
// reaches a terminal, which must not take any of it as a command).
enum class ControlCharacters { Replaced, Kept, ReplacedButLineEnds };

// A name as it may be shown: an unpaired surrogate, which is how a file
// name byte that is not UTF-8 travels in a path and which no text file can
// hold, becomes U+FFFD; so does every control character (C0, DEL, C1; CR,
// LF and tab among them) unless they are kept. Everything else is kept.
// Only for text meant to be read; files are still found by the real name.
QString DisplayText(const QString& text, ControlCharacters controls = ControlCharacters::Replaced);

}  // namespace tarvik
