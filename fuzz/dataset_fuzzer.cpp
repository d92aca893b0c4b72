// Opens whatever a fuzzed archive of files holds as a dataset, through the
// same calls the catalog dialog and Import make. Broken data must end in a
// Failure with a message, never in a crash, a hang or an envelope that is
// not finite.
//
// Input: "TARVIK_FUZZ_ARCHIVE\n", then files, each "@@FILE:" name "\n"
// followed by its bytes up to the next "\n@@FILE:". Names are relative, one
// folder deep at most (a file geodatabase), and the first one names the
// dataset: the file itself, or its folder when it has one.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"

namespace {

using namespace tarvik::catalog;

const QByteArray kMagic = "TARVIK_FUZZ_ARCHIVE\n";
const QByteArray kFileMark = "\n@@FILE:";

// A scratch folder of this process, in memory where the system offers it,
// removed when the process ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        path_ = base + QStringLiteral("/tarvik-fuzz-%1").arg(QCoreApplication::applicationPid());
    }
    ~ScratchFolder() { QDir(path_).removeRecursively(); }
    // Empties the folder and gives its path.
    const QString& fresh() {
        QDir(path_).removeRecursively();
        QDir().mkpath(path_);
        return path_;
    }

  private:
    QString path_;
};

ScratchFolder scratch;

bool IsSafeName(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*(/[A-Za-z0-9_-][A-Za-z0-9._-]*)?$"));
    return name.size() < 100 && pattern.match(name).hasMatch();
}

// Writes the archive's files; gives the dataset's path, or nothing.
std::optional<QString> Unpack(const QByteArray& input) {
    if (!input.startsWith(kMagic)) return std::nullopt;
    const QString& root = scratch.fresh();

    std::optional<QString> dataset;
    const QByteArray body = QByteArray("\n") + input.mid(kMagic.size());
    qsizetype at = body.indexOf(kFileMark);
    while (at >= 0) {
        const qsizetype nameStart = at + kFileMark.size();
        const qsizetype nameEnd = body.indexOf('\n', nameStart);
        if (nameEnd < 0) break;
        const QString name = QString::fromLatin1(body.mid(nameStart, nameEnd - nameStart));
        const qsizetype next = body.indexOf(kFileMark, nameEnd + 1);
        const QByteArray content = body.mid(nameEnd + 1, next < 0 ? -1 : next - (nameEnd + 1));
        at = next;
        if (!IsSafeName(name)) continue;
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) continue;
        if (!dataset) {
            const qsizetype slash = name.indexOf(QLatin1Char('/'));
            dataset = root + QLatin1Char('/') + (slash < 0 ? name : name.left(slash));
        }
    }
    return dataset;
}

void CheckEnvelope(const std::optional<Extent>& envelope) {
    if (!envelope) return;
    for (double value : {envelope->minX, envelope->minY, envelope->maxX, envelope->maxY}) {
        if (!std::isfinite(value)) std::abort();
    }
    if (envelope->minX > envelope->maxX || envelope->minY > envelope->maxY) std::abort();
}

void Exercise(const QString& path) {
    const auto keepGoing = [](double) { return true; };
    try {
        Identify(path);
    } catch (const tarvik::Failure&) {
    }
    try {
        CheckEnvelope(ReadExtent(path, keepGoing));
    } catch (const tarvik::Failure&) {
    }
    try {
        ReadDetails(path);
    } catch (const tarvik::Failure&) {
    }
    try {
        if (!IsBrowsable(path)) return;
        for (const Entry& entry : ListContainer(path)) {
            try {
                CheckEnvelope(ReadExtent(entry.catalogPath, keepGoing));
            } catch (const tarvik::Failure&) {
            }
        }
    } catch (const tarvik::Failure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<QString> path = Unpack(input)) Exercise(*path);
    return 0;
}
