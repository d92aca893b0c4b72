#include "tests/cli/program_run.h"

#include <QProcess>

namespace tarvik::testing {
namespace {

QProcessEnvironment ScriptEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    return environment;
}

}  // namespace

std::unique_ptr<QProcess> StartTarvik(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(ScriptEnvironment());
    process->start(QStringLiteral(TARVIK_PROGRAM), arguments);
    return process;
}

ProgramRun RunTarvik(const QStringList& arguments, const QString& folder,
                     QProcessEnvironment environment) {
    if (environment.isEmpty()) environment = ScriptEnvironment();
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TARVIK_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace tarvik::testing
