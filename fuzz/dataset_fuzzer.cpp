// Opens a fuzzed dataset of one format family through the same calls the
// catalog dialog and Import make. Broken data must end in a Failure with a
// message, never in a crash, a hang or an envelope that is not finite.
//
// Built once per family, as GDAL's own fuzzers are built once per driver:
// TARVIK_FUZZ_DATASET is the name the input takes, so that the catalog tries
// first the drivers the formats table gives its suffix. A single file is the
// input itself in /vsimem/; with TARVIK_FUZZ_TAR the input is a tar archive
// holding the dataset's files (a shapefile's, a file geodatabase folder),
// read in place through /vsitar/. Nothing touches the disk.

#include <cpl_error.h>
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

#ifndef TARVIK_FUZZ_DATASET
#error "TARVIK_FUZZ_DATASET names the dataset, for example \"roads.geojson\""
#endif
#ifndef TARVIK_FUZZ_TAR
#define TARVIK_FUZZ_TAR 0
#endif

namespace {

using namespace tarvik::catalog;

const QByteArray kFolder = "/vsimem/tarvik-fuzz";

// GDAL caches an archive's listing by name and reads it again only when the
// archive's size or modification second changes, so two inputs of one size
// under one name in one second would share a listing. Each archive takes a
// name not used in the last two seconds; the names stay few.
class ArchiveNames {
  public:
    QByteArray take() {
        const std::time_t now = std::time(nullptr);
        std::size_t slot = 0;
        while (slot < lastUse_.size() && lastUse_[slot] + 2 > now) ++slot;
        if (slot == lastUse_.size()) lastUse_.push_back(now);
        lastUse_[slot] = now;
        return kFolder + "/input-" + QByteArray::number(qulonglong(slot)) + ".tar";
    }

  private:
    std::vector<std::time_t> lastUse_;
};

// The input as an in-memory file, without a copy. The whole folder goes
// afterwards, with anything a driver put beside the input.
class MemoryFile {
  public:
    MemoryFile(const QByteArray& name, const std::uint8_t* data, std::size_t size) {
        VSIFCloseL(VSIFileFromMemBuffer(name.constData(), const_cast<GByte*>(data), size, FALSE));
    }
    ~MemoryFile() { VSIRmdirRecursive(kFolder.constData()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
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
    if (TARVIK_FUZZ_TAR) {
        static ArchiveNames names;
        const QByteArray archive = names.take();
        const MemoryFile file(archive, data, size);
        Exercise(QFile::decodeName("/vsitar/" + archive + '/' + TARVIK_FUZZ_DATASET));
    } else {
        const QByteArray name = kFolder + '/' + TARVIK_FUZZ_DATASET;
        const MemoryFile file(name, data, size);
        Exercise(QFile::decodeName(name));
    }
    return 0;
}
