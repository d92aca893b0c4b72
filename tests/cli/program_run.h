#pragma once

// Runs the real tarvik program, as a script would, and keeps what it said.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tarvik::testing {

struct ProgramRun {
    bool finished = false;  // ended by itself (no crash, no time-out)
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// `arguments` after the program's name, from the working folder `folder`
// when it is not empty. Unless `environment` says otherwise there is no
// display and the locale is German, whose decimal comma would show in any
// localised number. Ends the program after 60 seconds.
ProgramRun RunTarvik(const QStringList& arguments, const QString& folder = QString(),
                     QProcessEnvironment environment = QProcessEnvironment());

// The same with arguments of any bytes, also those that are no UTF-8, as a
// shell passes them; from this test's working folder.
ProgramRun RunTarvikWithBytes(const std::vector<QByteArray>& arguments);

// The program started as RunTarvik starts it, for a test that acts while it
// runs; `inChild` runs in the child just before the program starts.
std::unique_ptr<QProcess> StartTarvik(const QStringList& arguments,
                                      std::function<void()> inChild = {});

}  // namespace tarvik::testing
