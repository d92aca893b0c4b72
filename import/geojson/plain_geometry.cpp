#include "import/geojson/plain_geometry.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "import/geojson/digit_run.h"

namespace tarvik {

namespace {

// The deepest array a position may sit in: a MultiPolygon's.
constexpr int kDeepestPositionLevel = 3;
// Added to the level of a position with a z, so that one geometry's
// positions of two and of three ordinates do not match.
constexpr int kWithZ = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every integer up to 2^53 and every power of ten up to 10^22 is a double.
constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
constexpr int kExactPower = 22;
constexpr double kPowersOfTen[kExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// An exponent past any double's; larger ones are held at it.
constexpr int kLargestPower = 100000;

// fast_float's reading of [first, last), when it takes all of it and the
// value is finite. Kept out of line: few numbers need it.
[[gnu::noinline]] bool ConvertedExactly(const char* first, const char* last, double& value) {
    const auto converted = fast_float::from_chars(first, last, value);
    return converted.ptr == last && converted.ec == std::errc{} && std::isfinite(value);
}

// One pass, no backtracking: every refusal means "not plain", never "broken";
// the full parser says which.
class PlainGeometryReader {
  public:
    PlainGeometryReader(std::string_view text, const ReadPace& pace,
                        PlainPositions* positions = nullptr)
        : begin_(text.data()),
          at_(text.data()),
          end_(text.data() + text.size()),
          pace_(pace),
          paced_(text.data()),
          positions_(positions) {}

    std::size_t read(PlanarBounds& bounds);

  private:
    void skipSpace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    // Past white space and then `c`, when it is there.
    bool expect(char c) {
        skipSpace();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool string(std::string_view& contents);
    // Inlined: it runs for every ordinate, and a call costs as much as a
    // short number.
    [[gnu::always_inline]] inline bool number(double& value);
    [[gnu::always_inline]] inline bool shortNumber(const char* at, bool negative, double& value);
    bool position(int level, double& x, double& y);
    [[gnu::noinline]] bool ordinatesPastY(int level);
    // As the catalog's ranges: among equal values the first read is kept.
    void addZ(double z) {
        minZ_ = z < minZ_ ? z : minZ_;
        maxZ_ = z > maxZ_ ? z : maxZ_;
    }
    bool coordinates(int level, ArrayBounds& bounds);

    const char* begin_;
    const char* at_;
    const char* end_;
    const ReadPace& pace_;
    const char* paced_;       // where pace_ was last told
    int positionLevel_ = -1;  // none seen yet; kWithZ added when they have a z
    double minZ_ = std::numeric_limits<double>::infinity();
    double maxZ_ = -std::numeric_limits<double>::infinity();
    int deepestArray_ = -1;
    unsigned emptyLevels_ = 0;   // bit i: an empty array i arrays deep
    PlainPositions* positions_;  // kept only when asked for
    std::array<std::size_t, kDeepestPositionLevel + 1> closed_{};  // arrays closed, by depth
};

// Printable ASCII only: no escape to decode, no UTF-8 to check.
bool PlainGeometryReader::string(std::string_view& contents) {
    if (at_ == end_ || *at_ != '"') return false;
    const char* const first = ++at_;
    while (at_ < end_ && *at_ != '"') {
        if (*at_ < 0x20 || *at_ > 0x7e || *at_ == '\\') return false;
        ++at_;
    }
    if (at_ == end_) return false;
    contents = std::string_view(first, static_cast<std::size_t>(at_ - first));
    ++at_;
    return true;
}

// Most ordinates: at most eight digits before the point and after it, no
// exponent, read from two words with no loop; the digits of `at`, past a
// minus sign, are read as number() reads them. Nothing else is taken.
bool PlainGeometryReader::shortNumber(const char* at, bool negative, double& value) {
    if constexpr (!kWordDigits) return false;
    if (end_ - at < 24) return false;
    const std::uint64_t integerValues = DigitValues(at);
    const int integerCount = LeadingDigits(integerValues);
    if (IsDigit(at[integerCount]) || (integerCount > 1 && *at == '0')) return false;
    const char* const afterInteger = at + integerCount;
    const std::uint64_t integer = LeadingDigitsValue(integerValues, integerCount);
    if (*afterInteger != '.') {
        if ((*afterInteger | 0x20) == 'e') return false;
        // strtoll's reading: it has no -0.
        value = integer == 0 ? 0.0
                : negative   ? -static_cast<double>(integer)
                             : static_cast<double>(integer);
        at_ = afterInteger;
        return true;
    }
    const std::uint64_t fractionValues = DigitValues(afterInteger + 1);
    const int fractionCount = LeadingDigits(fractionValues);
    const char* const end = afterInteger + 1 + fractionCount;
    if (fractionCount == 0 || IsDigit(*end) || (*end | 0x20) == 'e') return false;
    const std::uint64_t digits =
        integer * kDigitPowers[fractionCount] + LeadingDigitsValue(fractionValues, fractionCount);
    // Clinger's fast path, as below.
    if (digits > kExactIntegers) return false;
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fractionCount];
    value = negative ? -magnitude : magnitude;
    at_ = end;
    return true;
}

// JSON's number grammar, converted on the way. The numbers taken are those
// whose value GDAL's parsers and ReadGeometryBounds agree on without a
// second look: no integer of 2^63 or more (strtoll saturates), nothing
// beyond a double.
bool PlainGeometryReader::number(double& value) {
    const char* const first = at_;
    const char* at = at_;
    const bool negative = at < end_ && *at == '-';
    if (negative) ++at;
    if (at == end_ || !IsDigit(*at)) return false;
    if (shortNumber(at, negative, value)) return true;
    // The digits as one integer (meaningful up to 19 of them) and the power
    // of ten that scales it.
    std::uint64_t digits = 0;
    int digitCount = 0;
    int exponent = 0;
    if (*at == '0') {
        ++at;
    } else {
        const char* const integerDigits = at;
        at = ReadDigitRun(at, end_, digits);
        digitCount = static_cast<int>(at - integerDigits);
    }
    bool integer = true;
    if (at < end_ && *at == '.') {
        const char* const fraction = ++at;
        at = ReadDigitRun(at, end_, digits);
        if (at == fraction) return false;
        digitCount += static_cast<int>(at - fraction);
        exponent = -static_cast<int>(at - fraction);
        integer = false;
    }
    if (at < end_ && (*at == 'e' || *at == 'E')) {
        ++at;
        const bool negativePower = at < end_ && *at == '-';
        if (at < end_ && (*at == '+' || *at == '-')) ++at;
        const char* const powerDigits = at;
        int power = 0;
        for (; at < end_ && IsDigit(*at); ++at)
            power = std::min(power * 10 + (*at - '0'), kLargestPower);
        if (at == powerDigits) return false;
        exponent += negativePower ? -power : power;
        integer = false;
    }
    // Clinger's fast path: both operands exact, so the one rounding of the
    // product or quotient is the correct rounding of the decimal. Anything
    // else is fast_float's.
    if (digitCount <= 19 && digits <= kExactIntegers && exponent >= -kExactPower &&
        exponent <= kExactPower) {
        const double whole = static_cast<double>(digits);
        const double magnitude =
            exponent < 0 ? whole / kPowersOfTen[-exponent] : whole * kPowersOfTen[exponent];
        value = negative ? -magnitude : magnitude;
    } else {
        if (!ConvertedExactly(first, at, value)) return false;
    }
    if (integer && std::fabs(value) >= 0x1p63) return false;
    if (integer && value == 0) value = 0.0;  // strtoll's: it has no -0
    at_ = at;
    return true;
}

// The ordinates of a position `level` arrays deep, from its first number to
// past its ']'.
bool PlainGeometryReader::position(int level, double& x, double& y) {
    if (!number(x) || !expect(',')) return false;
    skipSpace();
    if (!number(y)) return false;
    skipSpace();
    if (at_ == end_) return false;
    if (*at_ != ']') return ordinatesPastY(level);
    ++at_;
    if (positionLevel_ != level) {
        if (positionLevel_ == level + kWithZ) {
            addZ(0.0);  // a 3D geometry's position without z
        } else {
            if (positionLevel_ != -1) return false;
            positionLevel_ = level;
        }
    }
    if (positions_ != nullptr) {
        positions_->xy.push_back(x);
        positions_->xy.push_back(y);
        ++closed_[std::size_t(level)];
    }
    return true;
}

// A z after x and y, and past it ordinates GDAL reads and drops, up to past
// the position's ']'. GDAL makes a geometry of positions with and without z
// all 3D, the missing z 0, each in its place. Positions with a z that are
// to be kept, which hold x and y only, are left to the full parser.
bool PlainGeometryReader::ordinatesPastY(int level) {
    if (positions_ != nullptr || *at_ != ',') return false;
    ++at_;
    skipSpace();
    double z = 0;
    if (!number(z)) return false;
    while (expect(',')) {
        skipSpace();
        double dropped = 0;
        if (!number(dropped)) return false;
    }
    if (!expect(']')) return false;
    if (positionLevel_ != level + kWithZ) {
        if (positionLevel_ == level) {
            addZ(0.0);  // the positions without z read before it
        } else if (positionLevel_ != -1) {
            return false;
        }
        positionLevel_ = level + kWithZ;
    }
    addZ(z);
    return true;
}

// The array opening at at_, `level` arrays deep inside "coordinates". As in
// ReadGeometryBounds, an array whose first element is a number is a
// position; any other holds arrays.
bool PlainGeometryReader::coordinates(int level, ArrayBounds& bounds) {
    if (level > kDeepestPositionLevel || at_ == end_ || *at_ != '[') return false;
    ++at_;
    deepestArray_ = std::max(deepestArray_, level);
    skipSpace();
    if (at_ == end_) return false;
    if (*at_ == ']') {
        ++at_;
        emptyLevels_ |= 1u << level;
        if (positions_ != nullptr) {
            positions_->hasEmptyArray = true;
            ++closed_[std::size_t(level)];
        }
        return true;
    }
    if (*at_ != '[') {
        double x = 0;
        double y = 0;
        if (!position(level, x, y)) return false;
        bounds.setPosition(x, y);
        return true;
    }
    while (true) {
        // Most elements are positions that start with a number: read here
        // as the call below reads them, without its bounds of their own.
        if (level < kDeepestPositionLevel && end_ - at_ >= 2 && at_[0] == '[' &&
            (IsDigit(at_[1]) || at_[1] == '-')) {
            ++at_;
            deepestArray_ = std::max(deepestArray_, level + 1);
            double x = 0;
            double y = 0;
            if (!position(level + 1, x, y)) return false;
            bounds.addPosition(x, y);
        } else {
            ArrayBounds element;
            if (!coordinates(level + 1, element)) return false;
            bounds.addElement(element);
        }
        skipSpace();
        if (at_ == end_) return false;
        if (*at_ == ']') {
            ++at_;
            if (positions_ != nullptr) {
                positions_->ends[std::size_t(level)].push_back(closed_[std::size_t(level) + 1]);
                ++closed_[std::size_t(level)];
            }
            return true;
        }
        if (*at_ != ',') return false;
        ++at_;
        skipSpace();
        if (static_cast<std::size_t>(at_ - paced_) >= kPaceBytes && pace_) {
            paced_ = at_;
            pace_(static_cast<std::size_t>(at_ - begin_));
        }
    }
}

std::size_t PlainGeometryReader::read(PlanarBounds& bounds) {
    if (at_ == end_ || *at_ != '{') return 0;
    ++at_;
    int expectedLevel = kUnknownTypeLevel;
    std::string_view typeName;
    bool isMultiPoint = false;
    bool hasCoordinates = false;
    ArrayBounds coordinateBounds;
    do {
        skipSpace();
        std::string_view name;
        if (!string(name) || !expect(':')) return 0;
        skipSpace();
        if (name == "type" && expectedLevel == kUnknownTypeLevel) {
            std::string_view type;
            if (!string(type)) return 0;
            expectedLevel = PositionLevel(type);
            if (expectedLevel < 0) return 0;
            typeName = type;
            isMultiPoint = IsMultiPointType(type);
        } else if (name == "coordinates" && !hasCoordinates) {
            if (!coordinates(0, coordinateBounds)) return 0;
            hasCoordinates = true;
        } else {
            return 0;
        }
    } while (expect(','));
    const bool hasZ = positionLevel_ >= kWithZ;
    const int positionLevel = hasZ ? positionLevel_ - kWithZ : positionLevel_;
    if (!expect('}') || !hasCoordinates || expectedLevel < 0 || deepestArray_ > expectedLevel ||
        (positionLevel != -1 && positionLevel != expectedLevel) ||
        (emptyLevels_ & (1u << expectedLevel)) != 0 ||  // a position without ordinates
        (hasZ && emptyLevels_ != 0))  // empty parts of a 3D geometry are GDAL's to judge
        return 0;
    bounds.mergePlanar(coordinateBounds.of(isMultiPoint));
    if (hasZ) bounds.mergeZ(minZ_, maxZ_);
    if (positions_ != nullptr) {
        positions_->level = expectedLevel;
        positions_->type = typeName;
    }
    return static_cast<std::size_t>(at_ - begin_);
}

}  // namespace

std::size_t ReadPlainGeometry(std::string_view text, PlanarBounds& bounds, const ReadPace& pace) {
    return PlainGeometryReader(text, pace).read(bounds);
}

std::size_t ReadPlainGeometry(std::string_view text, PlainPositions& positions) {
    positions.hasEmptyArray = false;
    positions.xy.clear();
    for (std::vector<std::size_t>& ends : positions.ends) ends.clear();
    PlanarBounds bounds;
    return PlainGeometryReader(text, {}, &positions).read(bounds);
}

}  // namespace tarvik
