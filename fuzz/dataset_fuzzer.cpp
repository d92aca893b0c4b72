// Opens whatever a fuzzed tar archive holds as a dataset, through the same
// calls the catalog dialog and Import make. Broken data must end in a
// Failure with a message, never in a crash, a hang or an envelope that is
// not finite.
//
// The archive is read in place through /vsitar//vsimem/, as GDAL's own
// fuzzers do: nothing touches the disk. Its first entry names the dataset:
// a file, or a folder (a file geodatabase).

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"

namespace {

using namespace tarvik::catalog;

// GDAL caches an archive's listing by name and reads it again only when the
// archive's size or modification second changes, so two inputs of one size
// under one name in one second would share a listing. Each input takes a
// name not used in the last two seconds; the names stay few.
class ArchiveNames {
  public:
    QByteArray take() {
        const std::time_t now = std::time(nullptr);
        std::size_t slot = 0;
        while (slot < lastUse_.size() && lastUse_[slot] + 2 > now) ++slot;
        if (slot == lastUse_.size()) lastUse_.push_back(now);
        lastUse_[slot] = now;
        return "/vsimem/tarvik-fuzz-" + QByteArray::number(qulonglong(slot)) + ".tar";
    }

  private:
    std::vector<std::time_t> lastUse_;
};

// The input as an in-memory file, without a copy; unlinked on every path.
class MemoryFile {
  public:
    MemoryFile(const QByteArray& name, const std::uint8_t* data, std::size_t size) : name_(name) {
        VSIFCloseL(VSIFileFromMemBuffer(name_.constData(), const_cast<GByte*>(data), size, FALSE));
    }
    ~MemoryFile() { VSIUnlink(name_.constData()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

  private:
    QByteArray name_;
};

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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Registering GDAL's two hundred drivers costs more than most inputs.
    GDALAllRegister();
    // The catalog captures its own errors; the archive's listing is outside it.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ArchiveNames names;
    const QByteArray archive = names.take();
    const MemoryFile file(archive, data, size);
    const QByteArray root = "/vsitar/" + archive;
    const CPLStringList entries(VSIReadDir(root.constData()), TRUE);
    if (entries.empty()) return 0;
    Exercise(QFile::decodeName(root + '/' + entries[0]));
    return 0;
}
