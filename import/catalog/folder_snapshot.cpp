/*
 * Lists a folder with readdir and hands the result out as a shared, read-only snapshot. SnapshotOf
 * stats the folder first and returns the kept snapshot while device, inode and modification time
 * are the same; otherwise Read lists the folder anew. The mutex guards the map but is not held
 * while a folder is listed, so two threads may list the same folder at once.
 */
#include "import/catalog/folder_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace tarvik::catalog {
namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct Kept {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::shared_ptr<const FolderSnapshot> snapshot;
};

std::atomic<bool> keptForTheRun{false};

std::shared_ptr<const FolderSnapshot> Read(const QByteArray& directory) {
    auto snapshot = std::make_shared<FolderSnapshot>();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.constData()),
                                                      &::closedir);
    if (!listing) return snapshot;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..") continue;
        ++snapshot->names;
        // A name that is only ".adf" does not count: something must stand before the suffix.
        if (name.size() > 4 && qstrnicmp(name.data() + name.size() - 4, ".adf", 4) == 0)
            snapshot->coverageParts = true;
        if (entry->d_type == DT_REG || entry->d_type == DT_DIR) continue;
        const bool link = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        const QByteArray bytes = name.toByteArray();
        // DTTOIF turns the directory's type into the file type bits of a mode, so a FIFO is kept
        // as S_IFIFO. Readdir alone cannot tell what a link leads to, hence 0.
        snapshot->oddEntries.push_back(
            {bytes, bytes.toLower(), link ? mode_t{0} : mode_t(DTTOIF(entry->d_type))});
    }
    // oddEntriesStartingWith searches by halves and needs this order.
    std::sort(snapshot->oddEntries.begin(), snapshot->oddEntries.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    return snapshot;
}

}  // namespace

std::span<const FolderSnapshot::OddEntry> FolderSnapshot::oddEntriesStartingWith(
    QByteArrayView prefix) const {
    // Lowered as the keys were. With keys "rail", "roads.a", "roads.b" and "run", the prefix
    // "Roads" gives the middle two; an empty prefix gives all. The span points into oddEntries and
    // must not outlive the snapshot.
    const QByteArray key = prefix.toByteArray().toLower();
    const auto first = std::lower_bound(
        oddEntries.begin(), oddEntries.end(), key,
        [](const OddEntry& entry, const QByteArray& wanted) { return entry.key < wanted; });
    auto last = first;
    while (last != oddEntries.end() && last->key.startsWith(key)) ++last;
    return {first, last};
}

std::shared_ptr<const FolderSnapshot> SnapshotOf(const QByteArray& directory) {
    static std::mutex mutex;
    // Every folder for the run; otherwise the last one only.
    static std::map<QByteArray, Kept> kept;

    // Taken before the stat and the listing: after a slow listing, a folder changed just before it
    // would wrongly look settled.
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    struct stat folder {};
    if (::stat(directory.constData(), &folder) != 0) return std::make_shared<FolderSnapshot>();
    {
        const std::lock_guard lock(mutex);
        const auto found = kept.find(directory);
        if (found != kept.end() && found->second.device == folder.st_dev &&
            found->second.inode == folder.st_ino &&
            SameTime(found->second.modified, folder.st_mtim))
            return found->second.snapshot;
    }
    std::shared_ptr<const FolderSnapshot> snapshot = Read(directory);
    // The file system's clock is coarse (a few milliseconds, two seconds on
    // FAT): a folder changed in the last few seconds may change again without
    // its time moving.
    constexpr time_t kSettledSeconds = 3;
    // A folder changed in second 100 counts as settled from second 104 on, not yet in 103.
    const bool settled = folder.st_mtim.tv_sec + kSettledSeconds < readAt.tv_sec;
    const bool forTheRun = keptForTheRun.load();
    const std::lock_guard lock(mutex);
    // Emptied even when the new snapshot is too fresh to be kept.
    if (!forTheRun) kept.clear();
    if (settled || forTheRun)
        kept[directory] = {folder.st_dev, folder.st_ino, folder.st_mtim, snapshot};
    return snapshot;
}

void KeepFolderSnapshotsForTheRun() { keptForTheRun = true; }

}  // namespace tarvik::catalog
