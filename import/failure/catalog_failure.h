#pragma once

#include <QString>

namespace tarvik::catalog {

// The failure a picked dataset without a spatial extent raises: 0x80040001,
// "Exception on dataset".
[[noreturn]] void RaiseExceptionOnDataset();
// "Cannot read <path>: <reason>"; `reason` is usually GDAL's own message.
[[noreturn]] void RaiseCannotRead(const QString& path, const QString& reason);
// "There is nothing at <path>"
[[noreturn]] void RaiseNothingAt(const QString& path);
// "<path> is not a file or folder that holds data"
[[noreturn]] void RaiseNotData(const QString& path);
// "<name> has no features, so it has no extent"
[[noreturn]] void RaiseNoFeatures(const QString& name);
// "Cannot reproject <name> from <source> into <target>: <reason>"
[[noreturn]] void RaiseCannotReproject(const QString& name, const QString& source,
                                       const QString& target, const QString& reason);

}  // namespace tarvik::catalog
