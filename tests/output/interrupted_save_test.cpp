// A save whose write or fsync fails just as another program changes the
// report file: whatever the other program left must stay as it left it, and
// the failed save may take back only its own bytes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "writer_record.h"

namespace tarvik {
namespace {

using testing::kOtherProgramLine;
using testing::WriterRecord;

const QByteArray kEarlierRecords = "Domain analysis on:  earlier\r\n\r\n\r\n";

QByteArray OtherLine() {
    return QByteArray(kOtherProgramLine.data(), qsizetype(kOtherProgramLine.size()));
}

// The record the helper's one save appends.
QByteArray OurRecord() { return WriterRecord("tarvik", 0); }

struct InterruptCase {
    const char* name;
    const char* interrupt;  // TARVIK_INTERRUPT for the helper
    QByteArray expectedFile;
    QString expectedMessagePart;
};

class InterruptedSaveTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedSaveTest, KeepsWhatTheOtherProgramLeftAndReportsTheLeftover) {
    const InterruptCase& testCase = GetParam();
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("report.txt"));
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) &&
                    file.write(kEarlierRecords) == kEarlierRecords.size());
    }

    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVIK_INTERRUPT"), QString::fromLatin1(testCase.interrupt));
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral(TARVIK_INTERRUPTED_SAVE_WRITER),
                 {QStringLiteral("tarvik"), fileName, QStringLiteral("1")});
    ASSERT_TRUE(writer.waitForReadyRead(10000) && writer.readLine() == "ready\n")
        << "writer did not start";
    writer.write("go\n");
    ASSERT_TRUE(writer.waitForFinished(10000)) << "writer did not end";
    const QByteArray errorOutput = writer.readAllStandardError();
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0) << errorOutput.toStdString();
    EXPECT_EQ(writer.readAllStandardOutput(), "failed 1\n") << "the interrupted save was confirmed";

    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.indexOf('\0'), -1) << "the failed save padded the file";
    EXPECT_EQ(content.toStdString(), testCase.expectedFile.toStdString());
    EXPECT_TRUE(QString::fromUtf8(errorOutput).contains(testCase.expectedMessagePart))
        << errorOutput.toStdString();
}

const QString kNothingLeft = QStringLiteral("Nothing of the record was left in the file.");

INSTANTIATE_TEST_SUITE_P(
    Interrupts, InterruptedSaveTest,
    ::testing::Values(
        // Our torn record stays, where the message says, and so does their line.
        InterruptCase{"SyncFailsAfterAnotherAppend", "fsync-after-append",
                      kEarlierRecords + OurRecord() + OtherLine(),
                      QStringLiteral("Another program changed the file after it, so the file was "
                                     "left as it is: the incomplete record was written %1 bytes "
                                     "into the file and is %2 bytes long.")
                          .arg(kEarlierRecords.size())
                          .arg(OurRecord().size())},
        // Emptied meanwhile: it stays empty, never padded back to its old length.
        InterruptCase{"SyncFailsAfterAnotherEmptiedTheFile", "fsync-after-shrink", QByteArray(),
                      QStringLiteral("Another program changed the file after it")},
        InterruptCase{"SyncFailsAlone", "fsync", kEarlierRecords, kNothingLeft},
        // Their line went in between our open and our write, so before our bytes.
        InterruptCase{"ShortWriteAfterAnotherAppend", "write-after-append",
                      kEarlierRecords + OtherLine(),
                      QStringLiteral("only %1 of the record's %2 bytes could be written")
                          .arg(OurRecord().size() / 2)
                          .arg(OurRecord().size())}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
