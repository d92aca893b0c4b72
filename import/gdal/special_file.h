#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace tarvik::catalog {

// Why the file system entry at `path` (the file system's bytes) is never
// handed to GDAL, "<path> is a socket, not a file, and reading it could
// block for good", or empty for a regular file, a folder, or a name that
// names nothing.
QString SpecialFileReason(const QByteArray& path);

// The same for an entry whose mode is already known, as a folder listing
// gives it, without asking the file system again.
QString SpecialModeReason(const QByteArray& path, mode_t mode);

}  // namespace tarvik::catalog
