// Exit ends the program whatever the import module's workers are doing: the
// real tarvik, beside a module whose workers never end, clicks Exit once the
// module is loaded and must be gone soon after, with the status of a normal
// end.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

using namespace Qt::StringLiterals;

constexpr int kDeadlineMs = 15000;

TEST(ProgramExit, EndsAtExitWhileAWorkerNeverEnds) {
    // The program finds its modules and the libraries they share beside
    // itself, so all go in one folder.
    QTemporaryDir folder;
    const QString program = folder.filePath(u"tarvik"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVIK_PROGRAM), program));
    for (const QString& library :
         {QStringLiteral(TARVIK_WINDOW_MODULE), QStringLiteral(TARVIK_ANALYSIS_LIBRARY),
          QStringLiteral(TARVIK_BASE_LIBRARY)})
        ASSERT_TRUE(QFile::copy(library, folder.filePath(QFileInfo(library).fileName())));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVIK_BLOCKED_MODULE),
                            folder.filePath(u"libtarvik_import.so"_s)));

    QProcess tarvik;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    tarvik.setProcessEnvironment(environment);
    tarvik.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tarvik.start(program, {});
    ASSERT_TRUE(tarvik.waitForStarted());
    const bool ended = tarvik.waitForFinished(kDeadlineMs);
    if (!ended) {
        tarvik.kill();
        tarvik.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running " << kDeadlineMs << " ms after it started";
    EXPECT_EQ(tarvik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvik.exitCode(), 0);
}

}  // namespace
