#pragma once

#include <QString>

namespace tarvik::catalog {

// "Cannot read <path>: <reason>"; `reason` is usually GDAL's own message.
[[noreturn]] void RaiseCannotRead(const QString& path, const QString& reason);
// "There is nothing at <path>"
[[noreturn]] void RaiseNothingAt(const QString& path);
// "<path> is not a file or folder that holds data"
[[noreturn]] void RaiseNotData(const QString& path);
// "<name> has no features, so it has no extent"
[[noreturn]] void RaiseNoFeatures(const QString& name);
// "The layers of <name> are in more than one coordinate system: <layers>"
[[noreturn]] void RaiseMixedSystems(const QString& name, const QString& layers);

}  // namespace tarvik::catalog
