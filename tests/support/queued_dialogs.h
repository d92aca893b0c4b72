#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "tests/support/shown_message.h"
#include "window/dialogs.h"

namespace tarvik::testing {

// Answers the window's dialogs from queues (OK, and cancel, when empty) and
// keeps what each message box was asked to show.
class QueuedDialogs : public Dialogs {
  public:
    using Message = ShownMessage;

    struct Queues {
        std::vector<Message> messages;
        std::deque<MessageAnswer> answers;
        std::deque<QString> saveAnswers;  // an empty name cancels
        std::vector<QString> saveFilters;
    };

    // The window owns its dialogs; the test keeps the queues.
    explicit QueuedDialogs(Queues& queues) : queues_(queues) {}

    MessageAnswer messageBox(QWidget*, const QString& text, const QString& title,
                             MessageButtons buttons, MessageIcon icon) override {
        queues_.messages.push_back({text, title, buttons, icon});
        if (queues_.answers.empty()) return MessageAnswer::Ok;
        const MessageAnswer answer = queues_.answers.front();
        queues_.answers.pop_front();
        return answer;
    }

    std::optional<QString> saveFileName(QWidget*, const QString& filter) override {
        queues_.saveFilters.push_back(filter);
        if (queues_.saveAnswers.empty()) return std::nullopt;
        const QString answer = queues_.saveAnswers.front();
        queues_.saveAnswers.pop_front();
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    }

  private:
    Queues& queues_;
};

}  // namespace tarvik::testing
