/*
 * Makes a name fit to show by replacing, one for one, the UTF-16 units that cannot or should not
 * be displayed, so the length never changes.
 */
#include "analysis/display_text.h"

namespace tarvik {

QString DisplayText(const QString& text, ControlCharacters controls) {
    const bool replaceControls = controls == ControlCharacters::Replaced;
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar character = shown[i];
        // A complete pair is one valid character: skipping its second half keeps that half from
        // being taken for an unpaired one.
        if (character.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
        } else if (character.isSurrogate() ||
                   (replaceControls && character.category() == QChar::Other_Control)) {
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

}  // namespace tarvik
