#pragma once

#include <QByteArray>
#include <QString>

namespace tarvik {

// How an append of one record ended.
struct AppendResult {
    enum class Outcome {
        Appended,        // the whole record is in the file and on the disk
        NotOpened,       // nothing written
        NotRegularFile,  // a FIFO, socket, device or folder: nothing written
        NotLocked,       // another program kept the lock, or locks fail here
        Undone,          // the write or the sync failed; none of its bytes stay
        TornRecordKept,  // the write or the sync failed; its bytes stay at recordStart
        NotClosed,       // the record is on the disk, but closing failed
    };
    Outcome outcome = Outcome::Appended;
    int error = 0;  // errno of the failed step; 0 after a short write
    qint64 written = 0;
    qint64 recordStart = -1;  // TornRecordKept: where this save's bytes begin
    int undoError = 0;        // TornRecordKept: 0 when another program wrote after them
};

// Appends `record` to the regular file `fileName` (created when missing) in
// one write, under an exclusive flock held until the record is synced, so
// that Tarvik windows saving to one file take turns. A failed write is cut
// back only while the file still ends with exactly its bytes; the file is
// never cut to a length remembered from before. Never blocks on a FIFO; waits
// for the lock a few seconds at most.
AppendResult AppendRecord(const QString& fileName, const QByteArray& record);

}  // namespace tarvik
