#include "analysis/display_text.h"

namespace tarvik {

QString DisplayText(const QString& text) {
    QString shown = text;
    for (QChar& character : shown) {
        if (character.category() == QChar::Other_Control) character = QChar::ReplacementCharacter;
    }
    return shown;
}

}  // namespace tarvik
