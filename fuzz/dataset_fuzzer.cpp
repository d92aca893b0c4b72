// Opens a fuzzed dataset of one format family through the same calls the
// catalog dialog and Import make. Broken data must end in a Failure with a
// message, never in a crash, a hang or an envelope that is not finite.
//
// Built once per family, as GDAL's own fuzzers are built once per driver:
// TARVIK_FUZZ_DATASET is the name the dataset takes, so that the catalog
// tries first the drivers the formats table gives its suffix. A single file
// is the input itself in /vsimem/. With TARVIK_FUZZ_PARTS the input holds the
// dataset's files (a shapefile's, a file geodatabase folder's), each begun by
// a line "TARVIK-FILE:<name>" and running to the next such line; each becomes
// an in-memory file of its own. A separator rather than lengths or a tar
// archive: a mutated byte spoils one file, not the layout of all that follow,
// and no archive listing is cached by name between inputs. Nothing touches
// the disk.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"

#ifndef TARVIK_FUZZ_DATASET
#error "TARVIK_FUZZ_DATASET names the dataset, for example \"roads.geojson\""
#endif
#ifndef TARVIK_FUZZ_PARTS
#define TARVIK_FUZZ_PARTS 0
#endif

namespace {

using namespace tarvik::catalog;

const std::string_view kMarker = "TARVIK-FILE:";

struct Part {
    std::string name;
    const std::uint8_t* data;
    std::size_t size;
};

// A name stays inside the input's folder: relative, without empty, "." or
// ".." components.
bool IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 200) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        for (char c : component) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '_' &&
                c != '-')
                return false;
        }
        start = end + 1;
    }
    return true;
}

// Bytes before the first marker are ignored, and a part whose name would
// leave the input's folder is dropped while the others are still written.
std::vector<Part> SplitParts(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<Part> parts;
    std::size_t marker = input.find(kMarker);
    while (marker != std::string_view::npos) {
        const std::size_t nameStart = marker + kMarker.size();
        const std::size_t lineEnd = input.find('\n', nameStart);
        if (lineEnd == std::string_view::npos) break;
        const std::size_t next = input.find(kMarker, lineEnd + 1);
        const std::size_t end = next == std::string_view::npos ? size : next;
        const std::string_view name = input.substr(nameStart, lineEnd - nameStart);
        if (IsSafeName(name))
            parts.push_back({std::string(name), data + lineEnd + 1, end - lineEnd - 1});
        marker = next;
    }
    return parts;
}

// Each input has a folder of its own, so no cache GDAL keeps by name can
// carry one input's state into the next. The files point into the input
// without a copy. Afterwards every file and folder made here is removed by
// its exact name, deepest first: GDAL's in-memory listing matches names
// without regard to case, so a recursive removal left behind any two parts
// whose names differ only in case, and the leftovers, over a thousand after
// 12,000 inputs, made every later listing and open slower. Anything a
// driver put beside them goes last.
class InputFolder {
  public:
    InputFolder() {
        static unsigned long long count = 0;
        path_ = "/vsimem/tarvik-fuzz-" + std::to_string(++count);
    }
    ~InputFolder() {
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) VSIUnlink(file->c_str());
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
            VSIRmdir(folder->c_str());
        VSIStatBufL stat{};
        if (VSIStatL(path_.c_str(), &stat) == 0) VSIRmdirRecursive(path_.c_str());
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    void Add(const std::string& name, const std::uint8_t* data, std::size_t size) {
        MakeFolders(name);
        const std::string file = path_ + '/' + name;
        VSILFILE* handle =
            VSIFileFromMemBuffer(file.c_str(), const_cast<GByte*>(data), size, FALSE);
        if (handle == nullptr) return;
        VSIFCloseL(handle);
        files_.push_back(file);
    }
    QString Path(const char* name) const {
        return QFile::decodeName(QByteArray::fromStdString(path_ + '/' + name));
    }

  private:
    // The input's folder and each folder on the way to the name, outermost
    // first, each recorded once.
    void MakeFolders(const std::string& name) {
        std::vector<std::string> chain{path_};
        for (std::size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            chain.push_back(path_ + '/' + name.substr(0, slash));
        for (const std::string& folder : chain) {
            if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end() &&
                VSIMkdir(folder.c_str(), 0755) == 0)
                folders_.push_back(folder);
        }
    }

    std::string path_;
    std::vector<std::string> folders_;
    std::vector<std::string> files_;
};

void CheckEnvelope(const std::optional<Extent>& envelope) {
    if (!envelope) return;
    for (double value : {envelope->minX, envelope->minY, envelope->maxX, envelope->maxY}) {
        if (!std::isfinite(value)) std::abort();
    }
    if (envelope->minX > envelope->maxX || envelope->minY > envelope->maxY) std::abort();
}

// What a click on the item does, one way per input: each opens the data
// afresh, as each click does, so that doing all of them would only read a
// container several times over. The way follows from the input's size, which
// the fuzzer varies anyway, and leaves every byte to the dataset.
void Exercise(const QString& path, std::size_t size) {
    const auto keepGoing = [](double) { return true; };
    try {
        switch (size % 3) {
            case 0:
                Identify(path);
                CheckEnvelope(ReadExtent(path, keepGoing));
                break;
            case 1:
                ReadDetails(path);
                break;
            default:
                if (!IsBrowsable(path)) break;
                for (const Entry& entry : ListContainer(path)) {
                    try {
                        CheckEnvelope(ReadExtent(entry.catalogPath, keepGoing));
                    } catch (const tarvik::Failure&) {
                    }
                }
        }
    } catch (const tarvik::Failure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A name's own driver failing lets every driver try. OpenStreetMap's then
    // builds a database of its own for a few bytes that begin "<osm", a
    // second each: a corpus that kept such inputs spent most of its time
    // there, in a driver Tarvik never asks for.
    CPLSetConfigOption("GDAL_SKIP", "OSM");
    // Registering GDAL's two hundred drivers costs more than most inputs.
    GDALAllRegister();
    // The catalog captures its own errors; the archive's listing is outside it.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputFolder folder;
    if (TARVIK_FUZZ_PARTS) {
        for (const Part& part : SplitParts(data, size)) folder.Add(part.name, part.data, part.size);
    } else {
        folder.Add(TARVIK_FUZZ_DATASET, data, size);
    }
    Exercise(folder.Path(TARVIK_FUZZ_DATASET), size);
    return 0;
}
