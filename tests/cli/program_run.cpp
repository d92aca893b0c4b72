/*
 * Starts the tarvik binary and gathers its exit code and output into a ProgramRun. RunTarvik and
 * StartTarvik go through QProcess, while RunTarvikWithBytes spawns the program itself, because
 * QProcess takes arguments as QString, which cannot carry arbitrary bytes. That path sends output
 * to files in a temporary folder and reads them after the child has ended, before the folder goes.
 * A run that cannot start or exceeds the time limit returns the default ProgramRun.
 */
#include "tests/cli/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

namespace tarvik::testing {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(60);

// LC_ALL outranks LANG and the other LC_ variables, so setting it alone fixes the locale whatever
// the test session uses.
QProcessEnvironment ScriptEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    return environment;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts' bytes and a terminating null, as exec takes them.
std::vector<char*> Pointers(std::vector<QByteArray>& texts) {
    // The pointers lead into the texts' own buffers, so the texts must outlive them unchanged. Two
    // texts give three entries.
    std::vector<char*> pointers;
    for (QByteArray& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::unique_ptr<QProcess> StartTarvik(const QStringList& arguments, std::function<void()> inChild) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(ScriptEnvironment());
    if (inChild) process->setChildProcessModifier(std::move(inChild));
    process->start(QStringLiteral(TARVIK_PROGRAM), arguments);
    return process;
}

ProgramRun RunTarvik(const QStringList& arguments, const QString& folder,
                     QProcessEnvironment environment) {
    // An empty environment counts as none given, so a caller cannot ask for a really empty one.
    if (environment.isEmpty()) environment = ScriptEnvironment();
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TARVIK_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(static_cast<int>(std::chrono::milliseconds(kTimeLimit).count()))) {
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

ProgramRun RunTarvikWithBytes(const std::vector<QByteArray>& arguments) {
    ProgramRun run;
    QTemporaryDir folder;
    const QString outPath = folder.filePath(QStringLiteral("out"));
    const QString errPath = folder.filePath(QStringLiteral("err"));
    std::vector<QByteArray> argv{QByteArray(TARVIK_PROGRAM)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<QByteArray> envp;
    for (const QString& variable : ScriptEnvironment().toStringList()) {
        envp.push_back(variable.toLocal8Bit());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(outPath).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, QFile::encodeName(errPath).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // The temporary pointer arrays live until the full expression ends, which covers the call.
    // posix_spawn returns the error number itself, so anything but 0 means there is no child to
    // wait for.
    const int spawned = ::posix_spawn(&child, TARVIK_PROGRAM, &actions, nullptr,
                                      Pointers(argv).data(), Pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs; once it has ended, the call reaps
    // it and fills status.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit status, so it counts as not finished and keeps -1.
    run.finished = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace tarvik::testing
