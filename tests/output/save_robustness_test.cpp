// Save never loses or corrupts a report file: not when another program
// appends to it between two saves, and not when its name or folder holds
// characters outside ASCII.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "analysis/analysis_state.h"
#include "output/save_analysis.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

QByteArray Read(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The file object is destroyed on return, which flushes and closes it, so the bytes have reached
// the file before the next save starts.
void AppendAsAnotherProgram(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

AnalysisState Report(const char* text) {
    AnalysisState state;
    state.strAnalysis = QString::fromUtf8(text);
    return state;
}

// Saves and foreign appends take turns on one file, so each save must find the end afresh. The
// foreign note has no line end, and the second record is expected directly behind it.
TEST(SaveRobustness, FileThatAnotherProgramAppendedToKeepsEveryByteInOrder) {
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("log.txt"));
    RecordingControls controls;

    controls.answerNextSaveDialog(fileName);
    cmdSave_Click(Report("first\r\n"), controls);
    AppendAsAnotherProgram(fileName, "a note without a line end");
    controls.answerNextSaveDialog(fileName);
    cmdSave_Click(Report("second\r\n"), controls);
    AppendAsAnotherProgram(fileName, "\r\nmore\r\n");
    controls.answerNextSaveDialog(fileName);
    cmdSave_Click(Report("third\r\n"), controls);

    EXPECT_EQ(Read(fileName), QByteArray("first\r\n\r\n"
                                         "a note without a line end"
                                         "second\r\n\r\n"
                                         "\r\nmore\r\n"
                                         "third\r\n\r\n"));
    ASSERT_EQ(controls.messages().size(), 3u);
    // All three saves must be confirmed: correct bytes with an error box would be wrong as well.
    for (const auto& message : controls.messages())
        EXPECT_EQ(message.title, QStringLiteral("Saved"));
}

// The first save leaves 23 bytes and the other program cuts the file down to 6. The second record
// must begin at byte 6; written at a remembered offset of 23 it would leave a gap of zero bytes.
TEST(SaveRobustness, FileShrunkByAnotherProgramGetsTheRecordAtItsNewEnd) {
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("log.txt"));
    RecordingControls controls;
    controls.answerNextSaveDialog(fileName);
    cmdSave_Click(Report("a long first report\r\n"), controls);
    {
        // The block closes this file before the next save, so its buffered bytes are written by
        // then.
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write("kept\r\n"), 6);
    }
    controls.answerNextSaveDialog(fileName);
    cmdSave_Click(Report("second\r\n"), controls);
    EXPECT_EQ(Read(fileName), QByteArray("kept\r\nsecond\r\n\r\n"));
}

TEST(SaveRobustness, NamesOutsideAsciiAreUsedAsTyped) {
    QTemporaryDir folder;
    const QString names[] = {
        QStringLiteral("Jõgeva analüüs.txt"),
        QStringLiteral("\u65E5\u672C\u8A9E \u043E\u0442\u0447\u0451\u0442"),  // no extension
        QStringLiteral("kaust \u00F5/\u00DCksus \u00DF \U0001F30D.txt"),
    };
    for (const QString& name : names) {
        const QString fileName = QDir(folder.path()).filePath(name);
        // Needed for the name that brings its own subfolder; for the others the folder exists
        // already and mkpath simply succeeds.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fileName).path()));
        RecordingControls controls;
        controls.answerNextSaveDialog(fileName);
        // The report holds a character outside ASCII as well, so names and content are tested
        // together.
        cmdSave_Click(Report("Domain analysis on:  /andmed/t\u00E4navad.shp\r\n\r\n"), controls);
        controls.answerNextSaveDialog(fileName);
        // A second save under the same name must find the same file again and append to it, not
        // create another one beside it.
        cmdSave_Click(Report("again\r\n"), controls);

        EXPECT_TRUE(QFileInfo::exists(fileName)) << name.toStdString();
        // Guards against an extension being added, both to the name that has none and to those
        // that already end in .txt.
        EXPECT_FALSE(QFileInfo::exists(fileName + QStringLiteral(".txt")));
        // U+00E4 becomes the two bytes C3 A4. Three line ends follow the first report, two of its
        // own and one added by Save, and two follow "again".
        EXPECT_EQ(
            Read(fileName),
            QByteArray("Domain analysis on:  /andmed/t\xC3\xA4navad.shp\r\n\r\n\r\nagain\r\n\r\n"))
            << name.toStdString();
    }
}

}  // namespace
}  // namespace tarvik
