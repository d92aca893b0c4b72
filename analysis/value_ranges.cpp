/*
 * Merges Z and M ranges and words them for display. The two axes are merged apart from each other,
 * so one side may bring only Z and the other only M.
 */
#include "value_ranges.h"

#include <QStringList>
#include <algorithm>

#include "number_text.h"

namespace tarvik {

std::optional<ValueRange> RangeUnion(const std::optional<ValueRange>& one,
                                     const std::optional<ValueRange>& other) {
    // With both sides empty this returns the empty other. Past the two tests both hold values: 0
    // to 5 and 3 to 9 give 0 to 9.
    if (!one) return other;
    if (!other) return one;
    return ValueRange{std::min(one->min, other->min), std::max(one->max, other->max)};
}

ZmRanges RangesUnion(const ZmRanges& one, const ZmRanges& other) {
    return {RangeUnion(one.z, other.z), RangeUnion(one.m, other.m)};
}

QString ZmRangesCaption(const ZmRanges& ranges) {
    QStringList parts;
    const auto add = [&](QChar axis, const std::optional<ValueRange>& range) {
        if (range) {
            parts << QStringLiteral("%1 %2 to %3")
                         .arg(axis)
                         .arg(NumberToText(range->min), NumberToText(range->max));
        }
    };
    add(u'Z', ranges.z);
    add(u'M', ranges.m);
    return parts.join(QStringLiteral(", "));
}

}  // namespace tarvik
