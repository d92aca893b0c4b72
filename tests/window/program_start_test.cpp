// Started where no window can open, the real tarvik says that the window
// needs a graphical session and points to the command line, in place of
// Qt's abort and its advice to reinstall.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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

// Copied without its modules, the program still answers --version, and for
// the window or a command says which part is missing and where it looked.
TEST(ProgramStart, WithoutItsModulesSaysWhichIsMissing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(u"tarvik"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVIK_PROGRAM), program));
    for (const QString& library :
         {QStringLiteral(TARVIK_ANALYSIS_LIBRARY), QStringLiteral(TARVIK_BASE_LIBRARY)})
        ASSERT_TRUE(QFile::copy(library, folder.filePath(QFileInfo(library).fileName())));
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QByteArray errStart;  // empty: nothing on standard error
        const char* module;   // the file it looked for, or null
    };
    const Case cases[] = {
        {"version", {u"--version"_s}, 0, QByteArray(), nullptr},
        {"window",
         {},
         2,
         "tarvik: the window is not available: its module could not be loaded:\n",
         "libtarvik_gui.so"},
        {"command",
         {u"analyze"_s, u"--finest"_s, u"/nonexistent/tarvik.shp"_s},
         2,
         "tarvik: the command line is not available: its module could not be loaded:\n",
         "libtarvik_cli.so"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QProcess tarvik;
        tarvik.start(program, row.arguments);
        ASSERT_TRUE(tarvik.waitForStarted());
        const bool ended = tarvik.waitForFinished(kDeadlineMs);
        if (!ended) {
            tarvik.kill();
            tarvik.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running " << kDeadlineMs << " ms after it started";
        const QByteArray err = tarvik.readAllStandardError();
        EXPECT_EQ(tarvik.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(tarvik.exitCode(), row.exitCode) << err.toStdString();
        if (row.module == nullptr) {
            EXPECT_EQ(err, QByteArray());
            continue;
        }
        EXPECT_TRUE(err.startsWith(row.errStart)) << err.toStdString();
        // Beside the program, then in lib/tarvik of its prefix; the program
        // knows its folder with every link followed.
        const QString real = QFileInfo(folder.path()).canonicalFilePath();
        const QString module = QString::fromLatin1(row.module);
        const QByteArray beside = QFile::encodeName(real + u'/' + module);
        const QByteArray prefix = QFile::encodeName(real + u"/../lib/tarvik/"_s + module);
        EXPECT_TRUE(err.contains(beside)) << err.toStdString();
        EXPECT_TRUE(err.contains(prefix)) << err.toStdString();
    }
}

}  // namespace
