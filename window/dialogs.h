#pragma once

#include <QString>
#include <optional>

#include "analysis/controls.h"

class QWidget;

namespace tarvik {

// The window's modal dialogs, behind a seam so that tests can answer them.
// Texts and titles arrive as the program composed them, with CR LF line ends.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer messageBox(QWidget* owner, const QString& text, const QString& title,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    // The chosen file name, or nothing when the user cancelled.
    virtual std::optional<QString> saveFileName(QWidget* owner, const QString& filter) = 0;
};

// QMessageBox and QFileDialog, modal over the owner.
class QtDialogs : public Dialogs {
  public:
    MessageAnswer messageBox(QWidget* owner, const QString& text, const QString& title,
                             MessageButtons buttons, MessageIcon icon) override;
    std::optional<QString> saveFileName(QWidget* owner, const QString& filter) override;
};

// A window title has one line: CR LF between two sentences becomes a blank.
QString TitleForDisplay(QString title);
// Message texts break their lines at "\n" only.
QString TextForDisplay(QString text);

}  // namespace tarvik
