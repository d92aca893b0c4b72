#pragma once

// The Z and M values that Import and Add read from the data beside the
// extent: what the panel shows and what the copied layer options grid.

#include <QString>
#include <optional>

namespace tarvik {

struct ValueRange {
    double min = 0;
    double max = 0;
    bool operator==(const ValueRange&) const = default;
};

struct ZmRanges {
    std::optional<ValueRange> z;  // nothing when no value the data store has a Z
    std::optional<ValueRange> m;

    bool operator==(const ZmRanges&) const = default;
};

// The smallest range holding both; a side without values adds nothing.
std::optional<ValueRange> RangeUnion(const std::optional<ValueRange>& one,
                                     const std::optional<ValueRange>& other);
ZmRanges RangesUnion(const ZmRanges& one, const ZmRanges& other);

// "Z -150000 to 8000, M 0 to 1.23456789", or empty when there are neither.
QString ZmRangesCaption(const ZmRanges& ranges);

}  // namespace tarvik
