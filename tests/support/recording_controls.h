#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "analysis/controls.h"
#include "tests/support/qt_printers.h"
#include "tests/support/shown_message.h"

namespace tarvik::testing {

// A window without widgets: it keeps each control's text, caption,
// visibility and enabled state, answers message boxes and the save dialog
// from queues, and records every effect in order so that tests can assert
// the exact sequence.
class RecordingControls : public Controls {
  public:
    using Message = ShownMessage;

    RecordingControls();

    QString text(Control control) const override;
    void setText(Control control, const QString& text) override;
    QString caption(Control control) const override;
    void setCaption(Control control, const QString& caption) override;
    void setVisible(Control control, bool visible) override;
    void setEnabled(Control control, bool enabled) override;
    bool isSelected(Control control) const override;
    void addItem(Control control, const QString& item) override;
    void clearPicture() override;
    void drawRectangle(const DiagramRect& rect) override;
    MessageAnswer messageBox(const QString& text, const QString& title, MessageButtons buttons,
                             MessageIcon icon) override;
    std::optional<QString> runSaveDialog(const QString& filter) override;
    void unloadWindow() override;

    // Test set-up, not recorded.
    void select(Control optionButton);
    void answerNextMessage(MessageAnswer answer) { answers_.push_back(answer); }
    void answerNextSaveDialog(std::optional<QString> fileName) { saveAnswers_.push_back(fileName); }

    bool visible(Control control) const { return !hidden_.count(control); }
    bool enabled(Control control) const { return !disabled_.count(control); }
    QStringList items(Control control) const;

    const std::vector<Message>& messages() const { return messages_; }
    // Rectangles drawn since the picture was last cleared.
    const std::vector<DiagramRect>& picture() const { return picture_; }
    // Every effect in order, e.g. "setCaption lblPrecision 1000", "clearPicture".
    const QStringList& log() const { return log_; }
    const QStringList& saveFilters() const { return saveFilters_; }
    bool unloaded() const { return unloaded_; }

  private:
    std::map<Control, QString> texts_;
    std::set<Control> hidden_;
    std::set<Control> disabled_;
    std::map<Control, QStringList> items_;
    Control selected_ = Control::rbtNone;
    std::vector<DiagramRect> picture_;
    std::vector<Message> messages_;
    std::deque<MessageAnswer> answers_;
    std::deque<std::optional<QString>> saveAnswers_;
    QStringList saveFilters_;
    QStringList log_;
    bool unloaded_ = false;
};

}  // namespace tarvik::testing
