// Programs append to one report file: Tarvik save loops and a plain
// appender that takes no lock. Whatever either was told is saved must be in
// the file, whole, and no failed save may cut or pad the file: not when the
// file fills up, and not when every one of Tarvik's syncs fails. With room
// enough, two Tarvik writers taking turns at the locks beside the plain
// appender lose nothing at all.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "tests/support/standard_streams.h"
#include "writer_record.h"

namespace tarvik {
namespace {

using testing::WriterRecord;

constexpr int kRecordsPerWriter = 600;  // far more than the 64 KiB take
const QString kRoomBytes = QStringLiteral("65536");

enum class Room { SmallTmpfs, FileSizeLimit };

struct WritersCase {
    const char* name;
    Room room;
};

struct WriterRun {
    std::set<int> confirmed;
    int failed = -1;
};

class WritersFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        if (mounted_) ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }

    bool mountSmallTmpfs() {
        const QByteArray options = "size=" + kRoomBytes.toLatin1();
        mounted_ = ::mount("tarvik-test", QFile::encodeName(folder_.path()).constData(), "tmpfs", 0,
                           options.constData()) == 0;
        return mounted_;
    }

    // `interrupt`: run the writer whose syscalls fail as TARVIK_INTERRUPT says.
    static QProcess* start(const QString& mode, const QString& fileName, bool sizeLimit,
                           const QString& interrupt = QString()) {
        testing::OpenClosedStandardStreams();
        auto* process = new QProcess;
        QStringList arguments{mode, fileName, QString::number(kRecordsPerWriter)};
        if (sizeLimit) arguments << kRoomBytes;
        if (interrupt.isEmpty()) {
            process->start(QStringLiteral(TARVIK_SAVE_WRITER), arguments);
        } else {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TARVIK_INTERRUPT"), interrupt);
            process->setProcessEnvironment(environment);
            process->start(QStringLiteral(TARVIK_INTERRUPTED_SAVE_WRITER), arguments);
        }
        return process;
    }

    // Lets the writers go at once, once all are ready.
    static void startTogether(std::initializer_list<QProcess*> writers) {
        for (QProcess* writer : writers) {
            ASSERT_TRUE(writer->waitForReadyRead(10000) && writer->readLine() == "ready\n")
                << "writer did not start";
        }
        for (QProcess* writer : writers) writer->write("go\n");
        for (QProcess* writer : writers) writer->waitForBytesWritten();
    }

    static WriterRun finish(QProcess& process) {
        WriterRun run;
        EXPECT_TRUE(process.waitForFinished(20000)) << "writer did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit)
            << "writer died, signal " << process.exitCode();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (line.startsWith("failed ")) {
                run.failed = line.mid(7).toInt();
            } else if (!line.isEmpty()) {
                run.confirmed.insert(line.toInt());
            }
        }
        return run;
    }

    QTemporaryDir folder_;
    bool mounted_ = false;
};

class TwoWritersTest : public WritersFixture, public ::testing::WithParamInterface<WritersCase> {};

TEST_P(TwoWritersTest, EveryConfirmedRecordIsInTheFileWholeAndNoNulByte) {
    const bool sizeLimit = GetParam().room == Room::FileSizeLimit;
    if (!sizeLimit && !mountSmallTmpfs()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN): "
                     << std::strerror(errno);
    }
    const QString fileName = QDir(folder_.path()).filePath(QStringLiteral("shared report.txt"));

    std::unique_ptr<QProcess> tarvikWriter(start(QStringLiteral("tarvik"), fileName, sizeLimit));
    std::unique_ptr<QProcess> plainWriter(start(QStringLiteral("plain"), fileName, sizeLimit));
    startTogether({tarvikWriter.get(), plainWriter.get()});
    const WriterRun tarvik = finish(*tarvikWriter);
    const WriterRun plain = finish(*plainWriter);

    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.indexOf('\0'), -1) << "a failed save padded the file";
    // The room filled up and both went on trying.
    EXPECT_GT(tarvik.failed, 0);
    EXPECT_GT(plain.failed, 0);
    EXPECT_FALSE(tarvik.confirmed.empty());
    EXPECT_FALSE(plain.confirmed.empty());
    for (const int index : tarvik.confirmed) {
        EXPECT_EQ(content.count(WriterRecord("tarvik", index)), 1) << "Tarvik record " << index;
    }
    for (const int index : plain.confirmed) {
        EXPECT_EQ(content.count(WriterRecord("plain", index)), 1) << "plain record " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, TwoWritersTest,
                         ::testing::Values(WritersCase{"SmallFullTmpfs", Room::SmallTmpfs},
                                           WritersCase{"FileSizeLimit", Room::FileSizeLimit}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each failed sync leaves its record in place, and the plain appender's
// records come in between at any moment: a save that cut its record back
// after it found the file's end unchanged would cut off any that came just
// after that look.
TEST_F(WritersFixture, FailingSyncsLeaveTheirRecordsAndLoseNoByteOfTheOtherWriter) {
    const QString fileName = QDir(folder_.path()).filePath(QStringLiteral("shared report.txt"));
    std::unique_ptr<QProcess> tarvikWriter(
        start(QStringLiteral("tarvik"), fileName, false, QStringLiteral("fsync-always")));
    std::unique_ptr<QProcess> plainWriter(start(QStringLiteral("plain"), fileName, false));
    startTogether({tarvikWriter.get(), plainWriter.get()});
    const WriterRun tarvik = finish(*tarvikWriter);
    const WriterRun plain = finish(*plainWriter);

    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(tarvik.confirmed.empty()) << "a save whose sync failed was confirmed";
    EXPECT_EQ(tarvik.failed, kRecordsPerWriter);
    EXPECT_EQ(plain.failed, 0);
    qsizetype expectedSize = 0;
    for (int index = 0; index < kRecordsPerWriter; ++index) {
        EXPECT_EQ(content.count(WriterRecord("tarvik", index)), 1) << "Tarvik record " << index;
        EXPECT_EQ(content.count(WriterRecord("plain", index)), 1) << "plain record " << index;
        expectedSize += WriterRecord("tarvik", index).size() + WriterRecord("plain", index).size();
    }
    EXPECT_EQ(content.size(), expectedSize) << "bytes lost or added";
}

TEST_F(WritersFixture, TwoTarvikWritersAndAPlainAppenderKeepEveryRecord) {
    const QString fileName = QDir(folder_.path()).filePath(QStringLiteral("shared report.txt"));
    const QStringList names{QStringLiteral("tarvik"), QStringLiteral("tarvik-second"),
                            QStringLiteral("plain")};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& name : names) writers.emplace_back(start(name, fileName, false));
    startTogether({writers[0].get(), writers[1].get(), writers[2].get()});
    std::vector<WriterRun> runs;
    for (const auto& writer : writers) runs.push_back(finish(*writer));

    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    qsizetype expectedSize = 0;
    for (qsizetype w = 0; w < names.size(); ++w) {
        EXPECT_EQ(runs[std::size_t(w)].failed, 0) << names[w].toStdString();
        EXPECT_EQ(runs[std::size_t(w)].confirmed.size(), std::size_t(kRecordsPerWriter));
        for (int index = 0; index < kRecordsPerWriter; ++index) {
            const QByteArray record = WriterRecord(names[w].toLatin1(), index);
            EXPECT_EQ(content.count(record), 1) << names[w].toStdString() << " record " << index;
            expectedSize += record.size();
        }
    }
    EXPECT_EQ(content.size(), expectedSize) << "bytes lost or added";
}

}  // namespace
}  // namespace tarvik
