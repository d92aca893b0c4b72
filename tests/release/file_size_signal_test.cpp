// The real program must ignore SIGXFSZ from its start, or a save past the
// file size limit (ulimit -f) ends it in the middle of a record instead of
// failing with EFBIG. Read from outside, in the kernel's view of its signals.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <optional>

namespace {

// The process's ignored-signals mask, from /proc; nothing once it is gone.
std::optional<quint64> IgnoredSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return std::nullopt;
}

TEST(FileSizeSignal, TheProgramIgnoresItFromItsStart) {
    // An ignored signal stays ignored across exec: start it with the default.
    std::signal(SIGXFSZ, SIG_DFL);
    const quint64 fileSizeSignal = quint64(1) << (SIGXFSZ - 1);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARVIK_PROGRAM));
    ASSERT_TRUE(program.waitForStarted(10000));

    bool ignored = false;
    for (int attempt = 0; attempt < 200 && !ignored; ++attempt) {
        const std::optional<quint64> mask = IgnoredSignals(program.processId());
        ASSERT_TRUE(mask.has_value())
            << "the program ended: " << program.readAllStandardError().toStdString();
        ignored = (*mask & fileSizeSignal) != 0;
        if (!ignored) QThread::msleep(50);
    }
    program.kill();
    program.waitForFinished(10000);
    EXPECT_TRUE(ignored) << "SIGXFSZ still ends the program after 10 s";
}

}  // namespace
