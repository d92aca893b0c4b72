#pragma once

// What reading a file needs to know of the folder around it, read once per
// folder: checking each of a folder's 100,000 files must not list the
// folder again for each of them.

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tarvik::catalog {

struct FolderSnapshot {
    // An entry that is not known to be a regular file or folder: a FIFO,
    // socket or device, or a link or unknown type to be stat'ed.
    struct OddEntry {
        QByteArray name;
        QByteArray key;  // the name in ASCII lower case
        mode_t mode;     // 0 for a link or unknown type
    };
    // By key, so that the names that begin alike in any case stand together.
    std::vector<OddEntry> oddEntries;
    // A name ending .adf, in any case: the part of an Arc/Info coverage.
    bool coverageParts = false;
    std::size_t names = 0;  // all it holds, "." and ".." aside

    // The odd entries whose names begin with `prefix`, in any ASCII case.
    std::span<const OddEntry> oddEntriesStartingWith(QByteArrayView prefix) const;
};

// The snapshot of `directory` (the file system's bytes, ending with '/'),
// read again once the folder changed; empty when it cannot be listed. A
// folder changed in the last few seconds is read again on every call, as
// its modification time may not move for the next change, unless
// KeepFolderSnapshotsForTheRun was called.
std::shared_ptr<const FolderSnapshot> SnapshotOf(const QByteArray& directory);

// From now on this process, and the children it forks, take each folder as
// they first read it while its modification time stays: for a run that
// lists a tree once and reads what it listed, as the inventory does.
void KeepFolderSnapshotsForTheRun();

}  // namespace tarvik::catalog
