#pragma once

#include <QString>

namespace tarvik {

// A name as it may be shown or written into the report: every control
// character (C0, DEL, C1; CR, LF and tab among them) becomes U+FFFD, so that
// a file name cannot start a line of its own. Everything else is kept.
// Only for text meant to be read; files are still found by the real name.
QString DisplayText(const QString& text);

}  // namespace tarvik
