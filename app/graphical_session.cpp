#include "graphical_session.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace tarvik {
namespace {

QtMessageHandler previousHandler = nullptr;

// While the application starts, the one fatal message Qt gives is that no
// platform plugin could start: by then it has said which it tried and why.
void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    std::fputs(
        "tarvik: the window needs a graphical session, and none could be opened here.\n"
        "Without a display, use the command line: tarvik analyze (see tarvik --help).\n",
        stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

std::unique_ptr<QApplication> StartGraphicalSession(int& argc, char* argv[]) {
    previousHandler = qInstallMessageHandler(OnStartMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    return application;
}

}  // namespace tarvik
