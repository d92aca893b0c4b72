#pragma once

#include <QString>

namespace tarvik::catalog {

// "Cannot read <path>: <reason>"; `reason` is usually GDAL's own message.
[[noreturn]] void RaiseCannotRead(const QString& path, const QString& reason);
// "<name> has no features, so it has no extent"
[[noreturn]] void RaiseNoFeatures(const QString& name);

}  // namespace tarvik::catalog
