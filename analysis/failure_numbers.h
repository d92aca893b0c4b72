#pragma once

#include <cstdint>

namespace tarvik {

// Every number a Failure carries. The small ones are the numbers the
// platform gives the same faults; the 0x8004000N ones are the import's own.
namespace failure_number {
enum FailureNumber : std::int32_t {
    kInvalidOperation = 5,
    kOverflow = 6,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    // A library (the import module) that cannot be loaded.
    kModuleLoadFailure = 48,
    kFileError = 75,
    // A picked dataset without a spatial extent.
    kExceptionOnDataset = static_cast<std::int32_t>(0x80040001u),
    // A layer that holds no geometries, so it has no extent.
    kNoFeatures = static_cast<std::int32_t>(0x80040002u),
    // Data that GDAL cannot open or read, a folder that cannot be listed.
    kCannotRead = static_cast<std::int32_t>(0x80040003u),
    // Data whose vertices cannot be transformed into the extent's system.
    kCannotReproject = static_cast<std::int32_t>(0x80040004u),
};
}  // namespace failure_number

using failure_number::FailureNumber;

}  // namespace tarvik
