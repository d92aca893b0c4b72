// One of the writers of the two-writer test. `tarvik` mode (or any name
// that begins with it, for a second Tarvik writer) appends through
// WriteAnalysis; `plain` mode is another program that appends with
// one O_APPEND write and an fsync and knows nothing of locks. Both print the
// number of each record they were told is saved, then "failed N"; why a
// Tarvik save failed goes to the error output. Each waits for a line on its
// input before it begins.
//
//   save_writer tarvik[NAME]|plain FILE COUNT [FILE_SIZE_LIMIT]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/failure.h"
#include "output/file_size_signal.h"
#include "output/save_analysis.h"
#include "tests/support/recording_controls.h"
#include "writer_record.h"

namespace {

using tarvik::testing::WriterRecord;

bool SaveAsTarvik(const QByteArray& writer, const QString& fileName, int index) {
    tarvik::testing::RecordingControls controls;
    // The record less the CR LF that Save adds itself.
    const QByteArray record = WriterRecord(writer, index);
    try {
        tarvik::WriteAnalysis(fileName, QString::fromUtf8(record.chopped(2)), controls);
    } catch (const tarvik::Failure& failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.description()));
        return false;
    }
    return controls.messages().size() == 1 &&
           controls.messages().front().title == QStringLiteral("Saved");
}

bool AppendAsPlainProgram(const char* fileName, int index) {
    const int fd = ::open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const QByteArray record = WriterRecord("plain", index);
    const bool whole =
        ::write(fd, record.constData(), record.size()) == record.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && whole;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: save_writer tarvik|plain FILE COUNT [FILE_SIZE_LIMIT]\n");
        return 2;
    }
    // As the program does at its start.
    tarvik::IgnoreFileSizeSignal();
    if (argc > 4) {
        rlimit limit = {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = std::strtoull(argv[4], nullptr, 10);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    }
    const bool tarvikMode = std::strncmp(argv[1], "tarvik", 6) == 0;
    const int count = std::atoi(argv[3]);
    // Both writers start together once the test, having seen both ready,
    // sends a line.
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::getchar() == EOF) return 2;
    int failed = 0;
    for (int index = 0; index < count; ++index) {
        const bool saved = tarvikMode
                               ? SaveAsTarvik(argv[1], QString::fromLocal8Bit(argv[2]), index)
                               : AppendAsPlainProgram(argv[2], index);
        if (saved) {
            std::printf("%d\n", index);
        } else {
            ++failed;
        }
        // A breath between records, so that neither writer fills the room
        // before the other has begun.
        ::usleep(200);
    }
    std::printf("failed %d\n", failed);
    return 0;
}
