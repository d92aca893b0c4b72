/*
 * Keeps a window's state in maps and sets keyed by control, so code written against Controls runs
 * with no widgets. A call that changes something updates that state and appends one line to log_,
 * so the log's order is the order of the calls. Queries and the test's own set-up leave the log
 * alone. Dialog answers are taken from the front of queues, so a test fills them before it
 * triggers the code that asks.
 */
#include "recording_controls.h"

#include "analysis/placeholders.h"

namespace tarvik::testing {

RecordingControls::RecordingControls() {
    // The window's start-up: each input shows its placeholder.
    for (const Placeholder& placeholder : kPlaceholders)
        texts_[placeholder.control] = QString::fromUtf8(placeholder.text);
    // Only the exceptions are stored: a control absent from hidden_ counts as visible. Both
    // members are written directly, not through setText and setVisible, so the log starts empty.
    hidden_ = {Control::txtIBuffer, Control::txtNBuffer, Control::txtSBuffer,
               Control::txtEBuffer, Control::txtWBuffer, Control::lblWarning};
}

QString RecordingControls::text(Control control) const {
    // A lookup with find adds no entry, which this const method could not do; a control never
    // written reads as empty text.
    const auto it = texts_.find(control);
    return it == texts_.end() ? QString() : it->second;
}

void RecordingControls::setText(Control control, const QString& text) {
    texts_[control] = text;
    // Passing both values to one arg call fills them in a single pass, so a "%2" inside the text
    // is logged as it stands.
    log_ << QStringLiteral("setText %1 %2").arg(ControlName(control), text);
}

QString RecordingControls::caption(Control control) const { return text(control); }

void RecordingControls::setCaption(Control control, const QString& caption) {
    // Captions share texts_ with setText, so for the same control the later of the two calls wins.
    texts_[control] = caption;
    log_ << QStringLiteral("setCaption %1 %2").arg(ControlName(control), caption);
}

void RecordingControls::setVisible(Control control, bool visible) {
    if (visible) {
        hidden_.erase(control);
    } else {
        hidden_.insert(control);
    }
    // Logged even when nothing changed: hiding a hidden control twice leaves the set alone but
    // adds two lines.
    log_ << QStringLiteral("%1 %2").arg(visible ? QStringLiteral("show") : QStringLiteral("hide"),
                                        ControlName(control));
}

void RecordingControls::setEnabled(Control control, bool enabled) {
    if (enabled) {
        disabled_.erase(control);
    } else {
        disabled_.insert(control);
    }
    log_ << QStringLiteral("%1 %2").arg(
        enabled ? QStringLiteral("enable") : QStringLiteral("disable"), ControlName(control));
}

bool RecordingControls::isSelected(Control control) const { return selected_ == control; }

void RecordingControls::addItem(Control control, const QString& item) {
    items_[control] << item;
    log_ << QStringLiteral("addItem %1 %2").arg(ControlName(control), item);
}

void RecordingControls::clearPicture() {
    // Only the rectangles go; their drawRectangle lines stay in the log.
    picture_.clear();
    log_ << QStringLiteral("clearPicture");
}

void RecordingControls::drawRectangle(const DiagramRect& rect) {
    picture_.push_back(rect);
    log_ << QStringLiteral("drawRectangle %1 %2 %3 %4")
                .arg(rect.left)
                .arg(rect.top)
                .arg(rect.width)
                .arg(rect.height);
}

MessageAnswer RecordingControls::messageBox(const QString& text, const QString& title,
                                            MessageButtons buttons, MessageIcon icon) {
    messages_.push_back({text, title, buttons, icon});
    log_ << QStringLiteral("messageBox %1 | %2").arg(title, text);
    // The box is already recorded here, so one without a queued answer still shows up in
    // messages_.
    if (answers_.empty()) return MessageAnswer::Ok;
    const MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::optional<QString> RecordingControls::runSaveDialog(const QString& filter) {
    saveFilters_ << filter;
    log_ << QStringLiteral("runSaveDialog %1").arg(filter);
    if (saveAnswers_.empty()) return std::nullopt;
    // The answer is moved out first because pop_front destroys the front element. A queued nullopt
    // cancels just as an empty queue does, while an empty name is returned as a name.
    const std::optional<QString> answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    return answer;
}

void RecordingControls::unloadWindow() {
    unloaded_ = true;
    log_ << QStringLiteral("unloadWindow");
}

void RecordingControls::select(Control optionButton) { selected_ = optionButton; }

QStringList RecordingControls::items(Control control) const {
    const auto it = items_.find(control);
    return it == items_.end() ? QStringList() : it->second;
}

}  // namespace tarvik::testing
