// ListFolder: a folder's items by name alone; nothing is opened.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "base/file_name_bytes.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/formats.h"
#include "import/failure/catalog_failure.h"

namespace tarvik::catalog {
namespace {

// More than a window shows; a folder this small comes in one part.
constexpr std::size_t kFirstPart = 512;
// Small enough that a view takes a part between two events.
constexpr std::size_t kPart = 4096;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A shapefile's other files, by its base name in lower case.
using Sidecars = QHash<QString, QStringList>;

struct Name {
    QString name;
    bool folder;
};

// What QDir::AllEntries | QDir::Hidden lists: no FIFOs, sockets, devices or
// broken links; a link counts as what it points at. Hidden names are listed:
// the dialog shows them on request.
std::optional<bool> IsListedFolder(int dirFd, const dirent& item) {
    switch (item.d_type) {
        case DT_DIR:
            return true;
        case DT_REG:
            return false;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat info {};
            if (fstatat(dirFd, item.d_name, &info, 0) != 0) return std::nullopt;
            if (S_ISDIR(info.st_mode)) return true;
            if (S_ISREG(info.st_mode)) return false;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::vector<Name> ReadNames(const QString& folderPath) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(EncodeFileName(folderPath).constData()));
    if (!dir)
        RaiseCannotRead(folderPath,
                        QStringLiteral("the folder cannot be read; check that you may open it"));
    const int dirFd = dirfd(dir.get());
    std::vector<Name> names;
    while (const dirent* item = readdir(dir.get())) {
        const std::string_view name(item->d_name);
        if (name == "." || name == "..") continue;
        if (const std::optional<bool> folder = IsListedFolder(dirFd, *item))
            names.push_back({DecodeFileName(item->d_name), *folder});
    }
    return names;
}

bool ListedBefore(const Entry& a, const Entry& b) {
    if (a.listedFirst != b.listedFirst) return a.listedFirst;
    const int order = a.name.compare(b.name, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.name < b.name;
}

// What a name alone tells, and the size and time the directory gives, links
// followed as QFileInfo does; done per part, so that the first part waits for
// the names only.
void Complete(const QDir& dir, const QByteArray& folder, const Sidecars& sidecars, Entry& entry) {
    const QString& name = entry.name;
    entry.catalogPath = dir.filePath(name);
    entry.kind = entry.listedFirst ? KindOfFolderName(name) : KindOfFileName(name);
    entry.type = ItemTypeOfName(name, entry.listedFirst);
    struct stat info {};
    if (stat(QByteArray(folder + EncodeFileName(entry.name)).constData(), &info) != 0) return;
    entry.modified.msecsSinceEpoch =
        qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec) / 1000000;
    if (entry.listedFirst) return;
    entry.size = qint64(info.st_size);
    // A shapefile is all its files: its size is theirs together.
    if (!entry.name.endsWith(QLatin1StringView(".shp"), Qt::CaseInsensitive)) return;
    const auto files = sidecars.find(entry.name.chopped(4).toLower());
    if (files == sidecars.end()) return;
    for (const QString& sidecar : files.value()) {
        struct stat side {};
        if (stat(QByteArray(folder + EncodeFileName(sidecar)).constData(), &side) == 0)
            *entry.size += qint64(side.st_size);
    }
}

}  // namespace

void RequireListableFolder(const QString& folderPath) {
    const QByteArray path = EncodeFileName(folderPath);
    struct stat info {};
    if (stat(path.constData(), &info) != 0 && errno == ENOENT)
        RaiseCannotRead(folderPath, QStringLiteral("there is no such folder; check the path"));
    if (!S_ISDIR(info.st_mode) || access(path.constData(), R_OK | X_OK) != 0)
        RaiseCannotRead(folderPath,
                        QStringLiteral("the folder cannot be read; check that you may open it"));
}

void ListFolderInParts(const QString& folderPath, const ListingPart& deliver) {
    RequireListableFolder(folderPath);
    const std::vector<Name> names = ReadNames(folderPath);

    QSet<QString> shapefiles;  // base names, lower case
    for (const Name& item : names) {
        if (!item.folder && item.name.endsWith(QLatin1StringView(".shp"), Qt::CaseInsensitive))
            shapefiles.insert(item.name.chopped(4).toLower());
    }

    const QDir dir(folderPath);
    std::vector<Entry> entries;
    entries.reserve(names.size());
    Sidecars sidecars;
    for (const Name& item : names) {
        const QString& name = item.name;
        if (!item.folder) {
            if (IsAlwaysHidden(name)) continue;
            if (const auto base = ShapefileSidecarBase(name); base && shapefiles.contains(*base)) {
                sidecars[*base].push_back(name);
                continue;
            }
        }
        entries.push_back({name, QString(), EntryKind::File, ItemType::File, item.folder,
                           std::nullopt, FileTime()});
    }

    const QByteArray folder = EncodeFileName(dir.path() + u'/');
    // Only the first part is sorted before it goes; the rest meanwhile waits.
    auto begin = entries.begin();
    const auto end = entries.end();
    auto partEnd = begin + std::ptrdiff_t(std::min(kFirstPart, entries.size()));
    if (partEnd != end) std::nth_element(begin, partEnd, end, ListedBefore);
    std::sort(begin, partEnd, ListedBefore);
    bool sorted = partEnd == end;
    for (;;) {
        for (auto it = begin; it != partEnd; ++it) Complete(dir, folder, sidecars, *it);
        std::vector<Entry> part(std::make_move_iterator(begin), std::make_move_iterator(partEnd));
        if (!deliver(std::move(part)) || partEnd == end) return;
        begin = partEnd;
        if (!sorted) {
            std::sort(begin, end, ListedBefore);
            sorted = true;
        }
        partEnd = begin + std::min<std::ptrdiff_t>(std::ptrdiff_t(kPart), end - begin);
    }
}

std::vector<Entry> ListFolder(const QString& folderPath) {
    std::vector<Entry> entries;
    ListFolderInParts(folderPath, [&](std::vector<Entry>&& part) {
        if (entries.empty()) {
            entries = std::move(part);
        } else {
            entries.insert(entries.end(), std::make_move_iterator(part.begin()),
                           std::make_move_iterator(part.end()));
        }
        return true;
    });
    return entries;
}

}  // namespace tarvik::catalog
