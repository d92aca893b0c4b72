#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/graphical_session.h"
#include "cli/cli_launch.h"
#include "cli/help_answer.h"
#include "output/file_size_signal.h"
#include "window/frm_tarvik.h"

int main(int argc, char* argv[]) {
    tarvik::IgnoreFileSizeSignal();
    // Arguments are for the command line, which needs no display.
    if (argc > 1) {
        if (const std::optional<int> answered = tarvik::cli::AnswerHelpOrVersion(argc, argv))
            return *answered;
        return tarvik::RunCommandLine(argc, argv);
    }
    const std::unique_ptr<QApplication> application = tarvik::StartGraphicalSession(argc, argv);
    // The dock matches the window to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.Tarvik"));
    tarvik::FrmTarvik window;
    window.Form_Load();
    window.show();
    const int status = application->exec();
    // A worker blocked in GDAL for good would hold the process after the
    // window is gone: Qt's thread pool and the import module wait for their
    // workers as they are torn down. Nothing is left to keep, so end now.
    if (window.importWorkersRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
