// A save whose write or fsync fails while another program changes the
// report file: whatever the other program left must stay as it left it. The
// failed save takes nothing back, whenever the other program acts: it leaves
// its record in place and says where it is and what of it is known. A save
// whose file another program replaces just as it writes is not confirmed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/support/standard_streams.h"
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

TEST_P(InterruptedSaveTest, KeepsEveryByteOfTheOtherProgramAndNamesTheLeftover) {
    const InterruptCase& testCase = GetParam();
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("report.txt"));
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) &&
                    file.write(kEarlierRecords) == kEarlierRecords.size());
    }

    testing::OpenClosedStandardStreams();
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

// What the message says of a record left in place.
QString KeptRecord(qsizetype bytes, qsizetype start) {
    return QStringLiteral(
               "The file was left as it is: an incomplete record of %1 bytes begins at "
               "byte %2.")
        .arg(bytes)
        .arg(start);
}

// What the message says of a whole record whose sync failed.
QString UnconfirmedRecord(qsizetype start) {
    return QStringLiteral(
               "Input/output error. All %1 bytes of the record were written at byte %2, but "
               "the disk did not confirm that they are stored.")
        .arg(OurRecord().size())
        .arg(start);
}

QString CutShort() {
    return QStringLiteral("only %1 of the record's %2 bytes could be written.")
        .arg(OurRecord().size() / 2)
        .arg(OurRecord().size());
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, InterruptedSaveTest,
    ::testing::Values(
        InterruptCase{"SyncFailsAlone", "fsync", kEarlierRecords + OurRecord(),
                      UnconfirmedRecord(kEarlierRecords.size())},
        InterruptCase{"SyncFailsAfterAnotherAppend", "fsync-after-append",
                      kEarlierRecords + OurRecord() + OtherLine(),
                      UnconfirmedRecord(kEarlierRecords.size())},
        // Emptied meanwhile: it stays empty, never padded back to its old length.
        InterruptCase{"SyncFailsAfterAnotherEmptiedTheFile", "fsync-after-shrink", QByteArray(),
                      QStringLiteral("All %1 bytes of the record were written at byte %2, but the "
                                     "disk did not confirm that they are stored, and another "
                                     "program has shortened the file since.")
                          .arg(OurRecord().size())
                          .arg(kEarlierRecords.size())},
        // The other program appends at the moment a cut back would take its line.
        InterruptCase{"SyncFailsThenAnotherAppendsLate", "fsync-then-late-append",
                      kEarlierRecords + OurRecord() + OtherLine(),
                      UnconfirmedRecord(kEarlierRecords.size())},
        // The whole record went to the file the name no longer leads to.
        InterruptCase{"ReplacedJustAsItWrites", "write-after-replace", OtherLine(),
                      QStringLiteral("another program replaced or removed the file while the "
                                     "record was written. All %1 bytes of it went to the file "
                                     "that had the name before; the file there now may not "
                                     "hold them.")
                          .arg(OurRecord().size())},
        // Their line went in between our open and our write, so before our bytes.
        InterruptCase{
            "ShortWriteAfterAnotherAppend", "write-after-append",
            kEarlierRecords + OtherLine() + OurRecord().left(OurRecord().size() / 2),
            CutShort() + QLatin1Char(' ') +
                KeptRecord(OurRecord().size() / 2, kEarlierRecords.size() + OtherLine().size())},
        InterruptCase{"ShortWriteThenAnotherAppendsLate", "write-then-late-append",
                      kEarlierRecords + OurRecord().left(OurRecord().size() / 2) + OtherLine(),
                      CutShort() + QLatin1Char(' ') +
                          KeptRecord(OurRecord().size() / 2, kEarlierRecords.size())}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
