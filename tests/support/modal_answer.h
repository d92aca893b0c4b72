#pragma once

// Answers the next modal dialog of a given kind while the code under test
// waits in the dialog's own event loop. The answer types into the dialog's
// own widgets and presses its keys or buttons; nothing depends on focus.

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <source_location>

namespace tarvik::testing {

// Polls for a modal of `kind` that no other answer took. When the modal does
// not come, or stays up after the answer, by the deadline, the test fails
// and every modal still up is closed, so the test goes on instead of hanging.
// The destructor stops the timer: no answer outlives the test that armed it.
class ModalAnswerBase {
  public:
    ModalAnswerBase(const ModalAnswerBase&) = delete;
    ModalAnswerBase& operator=(const ModalAnswerBase&) = delete;
    ~ModalAnswerBase();

    bool answered() const { return answered_; }

  protected:
    ModalAnswerBase(const char* kind, std::function<void(QWidget*)> answer,
                    std::chrono::milliseconds deadline, std::source_location armedAt);

  private:
    void poll();
    void fail(const QString& what) const;

    const char* kind_;
    std::function<void(QWidget*)> answer_;
    std::chrono::steady_clock::time_point deadline_;
    std::source_location armedAt_;
    QTimer timer_;
    QPointer<QWidget> modal_;
    bool answered_ = false;
    bool running_ = false;
};

template <class Dialog>
class ModalAnswer : public ModalAnswerBase {
  public:
    static constexpr std::chrono::milliseconds kDeadline{5000};

    explicit ModalAnswer(std::function<void(Dialog*)> answer,
                         std::chrono::milliseconds deadline = kDeadline,
                         std::source_location armedAt = std::source_location::current())
        : ModalAnswer(Dialog::staticMetaObject.className(), std::move(answer), deadline, armedAt) {}

    // For a dialog of a loaded module, whose meta-object the test cannot
    // link: `kind` names its class, which must derive from `Dialog`.
    ModalAnswer(const char* kind, std::function<void(Dialog*)> answer,
                std::chrono::milliseconds deadline = kDeadline,
                std::source_location armedAt = std::source_location::current())
        : ModalAnswerBase(
              kind,
              [answer = std::move(answer)](QWidget* modal) { answer(static_cast<Dialog*>(modal)); },
              deadline, armedAt) {}
};

// Answers that a user gives.
void Press(QMessageBox* box, QMessageBox::StandardButton standardButton);
// What a user does in a file dialog's own name field: enter the folder, then
// the name, each pasted and followed by Enter.
void EnterFileName(QFileDialog* dialog, const QString& name);
// Closes every modal that is up, the innermost first; returns what it closed.
QStringList CloseEveryModal();

}  // namespace tarvik::testing
