#pragma once

#include <QString>
#include <cstdint>

namespace tarvik::catalog {

namespace failure_number {
// A layer that holds no geometries, so it has no extent.
inline constexpr std::int32_t kNoFeatures = static_cast<std::int32_t>(0x80040002u);
// Data that GDAL cannot open or read, a folder that cannot be listed.
inline constexpr std::int32_t kCannotRead = static_cast<std::int32_t>(0x80040003u);
}  // namespace failure_number

// "Cannot read <path>: <reason>"; `reason` is usually GDAL's own message.
[[noreturn]] void RaiseCannotRead(const QString& path, const QString& reason);
// "<name> has no features, so it has no extent"
[[noreturn]] void RaiseNoFeatures(const QString& name);

}  // namespace tarvik::catalog
