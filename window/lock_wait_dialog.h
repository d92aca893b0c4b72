#pragma once

#include <chrono>

#include "output/record_append.h"

class QWidget;

namespace tarvik {

// Waits for a report file's lock on the window's thread without freezing
// it: a moment under the busy cursor, which is all another Tarvik window's
// save takes, then a modal box with a busy bar and Cancel that closes by
// itself once the lock comes or the wait runs out.
class LockWaitDialog : public LockWait {
  public:
    explicit LockWaitDialog(QWidget* owner) : owner_(owner) {}

    LockState wait(const QString& fileName, const std::function<LockState()>& attempt) override;

  private:
    QWidget* owner_;
};

}  // namespace tarvik
