#pragma once

// The window's controls without a window: texts, captions and states held
// in memory, so that Apply, Finest Fit, Import, Add and Save run unchanged
// for the command line. There is nobody to answer a question: every message
// box is kept for the command to report, and one that asks (OK or Cancel)
// is answered Cancel; Reproject only when the command line said so.

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "analysis/controls.h"

namespace tarvik::cli {

struct Message {
    QString text;
    QString title;
    MessageButtons buttons;
    MessageIcon icon;
};

class HeadlessControls final : public Controls {
  public:
    // As the window starts: every input shows its placeholder and the buffer
    // mode is None.
    HeadlessControls();

    // What the user would do: pick a buffer mode, and name the file that the
    // save dialog returns.
    void select(Control option) { selected_ = option; }
    void setSaveFile(const QString& fileName) { saveFile_ = fileName; }
    // Whether the question before data are reprojected is answered Reproject.
    void setReprojects(bool reprojects) { reprojects_ = reprojects; }
    bool reprojects() const { return reprojects_; }

    const std::vector<Message>& messages() const { return messages_; }

    QString text(Control control) const override;
    void setText(Control control, const QString& text) override;
    QString caption(Control control) const override;
    void setCaption(Control control, const QString& caption) override;
    void setVisible(Control control, bool visible) override;
    void setEnabled(Control control, bool enabled) override;
    bool isSelected(Control control) const override { return selected_ == control; }
    void addItem(Control, const QString&) override {}
    // The command line shows no diagram.
    bool hasPicture() const override { return false; }
    void clearPicture() override {}
    void drawRectangle(const DiagramRect&) override {}
    MessageAnswer messageBox(const QString& text, const QString& title, MessageButtons buttons,
                             MessageIcon icon) override;
    std::optional<QString> runSaveDialog(const QString& filter) override;
    void unloadWindow() override {}

  private:
    std::map<Control, QString> texts_;
    std::map<Control, QString> captions_;
    std::map<Control, bool> enabled_;
    Control selected_ = Control::rbtNone;
    std::optional<QString> saveFile_;
    bool reprojects_ = false;
    std::vector<Message> messages_;
};

}  // namespace tarvik::cli
