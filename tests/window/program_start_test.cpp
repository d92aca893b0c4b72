// Started where no window can open, the real tarvik says that the window
// needs a graphical session and points to the command line, in place of
// Qt's abort and its advice to reinstall.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

using namespace Qt::StringLiterals;

constexpr int kDeadlineMs = 15000;

TEST(ProgramStart, WithoutAGraphicalSessionPointsToTheCommandLine) {
    struct Case {
        const char* name;
        const char* platform;  // QT_QPA_PLATFORM, or null for Qt's own choice
    };
    const Case cases[] = {{"no display", nullptr},
                          {"x11 without a display", "xcb"},
                          {"a plugin that is not there", "no-such-platform"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) {
            environment.remove(name);
        }
        if (row.platform)
            environment.insert(u"QT_QPA_PLATFORM"_s, QString::fromLatin1(row.platform));
        QProcess tarvik;
        tarvik.setProcessEnvironment(environment);
        tarvik.start(QStringLiteral(TARVIK_PROGRAM), {});
        ASSERT_TRUE(tarvik.waitForStarted());
        const bool ended = tarvik.waitForFinished(kDeadlineMs);
        if (!ended) {
            tarvik.kill();
            tarvik.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running " << kDeadlineMs << " ms after it started";
        const QByteArray err = tarvik.readAllStandardError();
        EXPECT_EQ(tarvik.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(tarvik.exitCode(), 1);
        EXPECT_TRUE(err.endsWith(
            "tarvik: the window needs a graphical session, and none could be opened here.\n"
            "Without a display, use the command line: tarvik analyze (see tarvik --help).\n"))
            << err.toStdString();
        EXPECT_FALSE(err.contains("Reinstalling")) << err.toStdString();
        EXPECT_EQ(tarvik.readAllStandardOutput(), QByteArray());
    }
}

}  // namespace
