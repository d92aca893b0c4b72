/*
 * Scans kPlaceholders for the control; texts are read as Latin-1, so they must stay ASCII to match
 * PlaceholderOf's UTF-8.
 */
#include "placeholders.h"

namespace tarvik {

std::optional<QString> PlaceholderText(Control control) {
    for (const Placeholder& placeholder : kPlaceholders) {
        if (placeholder.control == control) return QString::fromLatin1(placeholder.text);
    }
    return std::nullopt;
}

}  // namespace tarvik
