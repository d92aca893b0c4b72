// Two programs append to one report file until it is full: a Tarvik save
// loop and a plain appender that takes no lock. Whatever either was told is
// saved must be in the file, whole, and no failed save may cut or pad the
// file.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <set>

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

class TwoWritersTest : public ::testing::TestWithParam<WritersCase> {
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

    static QProcess* start(const QString& mode, const QString& fileName, bool sizeLimit) {
        auto* process = new QProcess;
        QStringList arguments{mode, fileName, QString::number(kRecordsPerWriter)};
        if (sizeLimit) arguments << kRoomBytes;
        process->start(QStringLiteral(TARVIK_SAVE_WRITER), arguments);
        return process;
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

TEST_P(TwoWritersTest, EveryConfirmedRecordIsInTheFileWholeAndNoNulByte) {
    const bool sizeLimit = GetParam().room == Room::FileSizeLimit;
    if (!sizeLimit && !mountSmallTmpfs()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN): "
                     << std::strerror(errno);
    }
    const QString fileName = QDir(folder_.path()).filePath(QStringLiteral("shared report.txt"));

    std::unique_ptr<QProcess> tarvikWriter(start(QStringLiteral("tarvik"), fileName, sizeLimit));
    std::unique_ptr<QProcess> plainWriter(start(QStringLiteral("plain"), fileName, sizeLimit));
    for (QProcess* writer : {tarvikWriter.get(), plainWriter.get()}) {
        ASSERT_TRUE(writer->waitForReadyRead(10000) && writer->readLine() == "ready\n")
            << "writer did not start";
    }
    tarvikWriter->write("go\n");
    plainWriter->write("go\n");
    tarvikWriter->waitForBytesWritten();
    plainWriter->waitForBytesWritten();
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

}  // namespace
}  // namespace tarvik
