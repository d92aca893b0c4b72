/*
 * Holds what the handlers write to the controls in maps and answers their questions from two
 * settings, the save file and the reproject flag. Reading a control that has no entry gives an
 * empty text and adds none. Message boxes are logged in the order they come, so a caller that
 * notes the log's length before a step can tell what the step added.
 */
#include "cli/headless_controls.h"

#include "analysis/placeholders.h"

namespace tarvik::cli {

HeadlessControls::HeadlessControls() {
    for (const Placeholder& placeholder : kPlaceholders) {
        texts_[placeholder.control] = QString::fromUtf8(placeholder.text);
    }
}

QString HeadlessControls::text(Control control) const {
    const auto found = texts_.find(control);
    return found == texts_.end() ? QString() : found->second;
}

void HeadlessControls::setText(Control control, const QString& text) { texts_[control] = text; }

QString HeadlessControls::caption(Control control) const {
    const auto found = captions_.find(control);
    return found == captions_.end() ? QString() : found->second;
}

void HeadlessControls::setCaption(Control control, const QString& caption) {
    captions_[control] = caption;
}

// Nothing is shown here, and what Apply found is read from its figures.
void HeadlessControls::setVisible(Control, bool) {}

void HeadlessControls::setEnabled(Control control, bool enabled) { enabled_[control] = enabled; }

MessageAnswer HeadlessControls::messageBox(const QString& text, const QString& title,
                                           MessageButtons buttons, MessageIcon icon) {
    messages_.push_back({text, title, buttons, icon});
    // Ok also stands for Reproject, so a ReprojectCancel question is told from a plain notice by
    // its buttons, not by its answer.
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::ReprojectCancel:
            return reprojects_ ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    return MessageAnswer::Cancel;
}

std::optional<QString> HeadlessControls::runSaveDialog(const QString&) { return saveFile_; }

}  // namespace tarvik::cli
