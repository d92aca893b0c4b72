/*
 * Replaces unreadable UTF-16 units one for one in a copy of the text, so length and positions stay
 * the same.
 */
#include "analysis/display_text.h"

namespace tarvik {
namespace {

// LF, or the CR of a CR LF.
bool IsLineEnd(const QString& text, qsizetype i) {
    // A CR without an LF after it does not count, so "a\rb" loses its CR even where line ends are
    // kept.
    return text[i] == u'\n' || (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
}

}  // namespace

QString DisplayText(const QString& text, ControlCharacters controls) {
    const bool replaceControls = controls != ControlCharacters::Kept;
    const bool keepLineEnds = controls == ControlCharacters::ReplacedButLineEnds;
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar character = shown[i];
        // A complete pair is stepped over whole; otherwise its low half would be judged alone and
        // replaced.
        if (character.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
        } else if (character.isSurrogate() ||
                   (replaceControls && character.category() == QChar::Other_Control &&
                    !(keepLineEnds && IsLineEnd(shown, i)))) {
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

}  // namespace tarvik
