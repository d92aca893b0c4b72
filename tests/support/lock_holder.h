#pragma once

// Another program that holds a report file's lock while a save waits: flock,
// a POSIX record lock (lockf, seen only from another process) or an open
// file description lock.

#include <QProcess>
#include <QString>
#include <memory>
#include <ostream>

namespace tarvik::testing {

enum class LockKind { Flock, Posix, Ofd };

// For test names: "Flock", "Posix", "Ofd".
const char* LockKindName(LockKind kind);
inline void PrintTo(LockKind kind, std::ostream* out) { *out << LockKindName(kind); }

class LockHolder {
  public:
    // Takes the lock on the existing file `fileName`; locked() says whether it has it.
    LockHolder(LockKind kind, const QString& fileName);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return locked_; }
    // Gives the lock up; true once the program says it has.
    bool release();

  private:
    std::unique_ptr<QProcess> program_;
    bool locked_ = false;
};

}  // namespace tarvik::testing
