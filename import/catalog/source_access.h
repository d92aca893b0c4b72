#pragma once

#include <QString>

namespace tarvik::catalog {

// Raises a Failure unless `source` is a regular file or a folder that this
// process may read: "There is nothing at <source>" when it is gone, "Cannot
// read <source>: <the system's reason>" when it may not be read, and
// "<source> is not a file or folder that holds data" for a FIFO, socket or
// device, which opening could block on for good or disturb. Opens nothing
// but a regular file or folder, and that without blocking.
void RequireReadableSource(const QString& source);

}  // namespace tarvik::catalog
