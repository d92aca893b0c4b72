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
    // A file to write a new image to, with one or more filters separated by
    // ";;". Unless a seam says otherwise, it is asked like any saved file.
    virtual std::optional<QString> imageFileName(QWidget* owner, const QString& filters) {
        return saveFileName(owner, filters);
    }
};

// QMessageBox and QFileDialog, modal over the owner. Each file dialog opens
// in the folder of the last file chosen in either of them during this run,
// the first in the working folder: never in one that Qt kept from an
// earlier run.
class QtDialogs : public Dialogs {
  public:
    MessageAnswer messageBox(QWidget* owner, const QString& text, const QString& title,
                             MessageButtons buttons, MessageIcon icon) override;
    std::optional<QString> saveFileName(QWidget* owner, const QString& filter) override;
    // Asks before replacing a file; a name without a suffix gets the one of
    // the chosen filter.
    std::optional<QString> imageFileName(QWidget* owner, const QString& filters) override;

  private:
    QString startFolder() const;
    void chosen(const QString& fileName);

    QString lastFolder_;
};

// A window title has one line: CR LF between two sentences becomes a blank.
QString TitleForDisplay(QString title);
// Message texts break their lines at "\n" only.
QString TextForDisplay(QString text);

}  // namespace tarvik
