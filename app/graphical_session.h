#pragma once

#include <QApplication>
#include <memory>

namespace tarvik {

// The window's application. Qt ends the process when no platform plugin
// starts, with the advice to reinstall; this instead tells the user on
// standard error that the window needs a graphical session and that the
// command line works without one, and ends it with status 1.
std::unique_ptr<QApplication> StartGraphicalSession(int& argc, char* argv[]);

}  // namespace tarvik
