/*
 * Finds where a JSON value ends in text that is viewed a window at a time, storing nothing of its
 * content but a stack of the closing brackets still awaited. One walk, valueSpan, matches only
 * quotes and brackets, sixteen bytes at a time; the other, checkedSpan, follows the grammar token
 * by token and grades what it refuses by a verdict. Both pass strings whole through scanString, so
 * a bracket inside a string does not count. Both clear and refill closers_ and report progress
 * through pace_, so a pace callback must not start another walk on the same scanner.
 */
#include "import/geojson/json_value_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvik {

namespace {

using Verdict = JsonValueScanner::Verdict;

// Past this a number or literal is no ordinate GDAL could mean; GDAL decides.
constexpr std::size_t kLongestAtom = 4096;

#if !defined(__SSE2__)
constexpr std::array<bool, 256> MakeStructuralTable() {
    std::array<bool, 256> table{};
    // The same five characters that the SSE2 branch of StructuralMask finds; the two sets must
    // stay equal, or valueSpan would depend on the build.
    for (const unsigned char c : {'"', '[', ']', '{', '}'}) table[c] = true;
    return table;
}
constexpr std::array<bool, 256> kStructural = MakeStructuralTable();
#endif

// Bit i: data[i] of 16 bytes is a quote or a bracket. SSE2 is part of every
// amd64 CPU.
unsigned StructuralMask(const char* data) {
#if defined(__SSE2__)
    // An unaligned load, as a block may start at any offset. It reads 16 bytes even near the end
    // of the text, so the caller must have that many readable.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    // '[' and ']' are '{' and '}' without the 0x20 bit.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    // Quotes are compared in the unfolded bytes: folding turns 0x02 into 0x22, so a control
    // character would pass for a quote. Brackets fold without such clashes: '[' is 0x5B and
    // becomes 0x7B, which only '{' shares.
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                      _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                                   _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i)
        mask |= static_cast<unsigned>(kStructural[static_cast<unsigned char>(data[i])]) << i;
    return mask;
#endif
}

// Form feed and vertical tab are left out on purpose: checkedSpan reports them with a Lenient
// verdict instead of skipping them.
bool IsWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The characters of true, false, null and numbers; the parser judges them.
bool IsAtomCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '+' || c == '.';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Used only to grade a word already refused. "1-2" under json-c rules consists of these characters
// and counts as Broken, while "True" does not and counts as Lenient.
bool IsNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: a number both of GDAL's
// parsers take.
bool IsStrictNumber(std::string_view token) {
    std::size_t i = 0;
    // Moves i past a run of digits and returns its length, so 0 means that a required digit is
    // missing.
    const auto digits = [&] {
        const std::size_t first = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
        return i - first;
    };
    if (i < token.size() && token[i] == '-') ++i;
    // A leading zero stands alone: for "01" the scan stops at the 1 and the final comparison
    // fails. checkedSpan then asks ReadJsonNumber, which does take it.
    if (i < token.size() && token[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == token.size();
}

}  // namespace

std::size_t JsonValueScanner::skipWhitespace(std::size_t offset, bool recordSeparators) const {
    // Returns the size of the text when nothing but white space is left, so callers must compare
    // the result with the size before reading there.
    while (offset < text_.size()) {
        const char c = text_.at(offset);
        if (!(IsWhitespace(c) || (recordSeparators && c == '\x1e'))) break;
        ++offset;
    }
    return offset;
}

// A quote or backslash is found a window at a time with memchr, so a long
// string costs what reading it costs.
JsonValueScanner::StringScan JsonValueScanner::scanString(std::size_t offset) const {
    // An end of 0 stands for a string that is not closed. It cannot be mistaken for a real end,
    // since even an empty string at offset 0 ends at 2.
    StringScan scan;
    std::size_t from = offset + 1;
    // Most strings are short names: a plain loop finds their end sooner
    // than a call to memchr.
    if (from < text_.size()) {
        const std::string_view window = text_.from(from);
        const std::size_t shortLength = std::min<std::size_t>(window.size(), 32);
        for (std::size_t i = 0; i < shortLength; ++i) {
            if (window[i] == '"') {
                scan.end = from + i + 1;
                return scan;
            }
            // The loop below starts again from the string's first character, not from this
            // backslash, which rereads at most 32 bytes.
            if (window[i] == '\\') break;
        }
    }
    while (from < text_.size()) {
        const std::string_view window = text_.from(from);
        const void* quote = std::memchr(window.data(), '"', window.size());
        const std::size_t limit =
            quote != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(quote) - window.data())
                : window.size();
        // Searched only up to the first quote: a backslash beyond it may belong to later text.
        // With none before it, that quote is not escaped and closes the string.
        const void* backslash = std::memchr(window.data(), '\\', limit);
        if (backslash == nullptr) {
            if (quote != nullptr) {
                scan.end = from + limit + 1;
                return scan;
            }
            // Progress relies on a window holding at least one byte while offsets remain; an empty
            // one would make this loop run forever.
            from += window.size();
            continue;
        }
        const std::size_t at =
            from + static_cast<std::size_t>(static_cast<const char*>(backslash) - window.data());
        if (at + 1 >= text_.size()) return scan;
        const char escaped = text_.at(at + 1);
        if (escaped == 'u') {
            for (std::size_t i = at + 2; i < at + 6; ++i)
                if (i >= text_.size() || !IsHexDigit(text_.at(i))) scan.escapesValid = false;
        } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
            scan.escapesValid = false;
        }
        from = at + 2;
    }
    return scan;
}

std::size_t JsonValueScanner::stringEnd(std::size_t offset) const { return scanString(offset).end; }

JsonValueScanner::Span JsonValueScanner::failure(std::size_t offset, std::string message,
                                                 Verdict verdict) const {
    Span span;
    span.errorOffset = offset;
    span.error = std::move(message);
    span.verdict = verdict;
    return span;
}

// Needs offset on the value's first character, since leading white space is refused here. The
// level is the nesting around the value: a plain value reports it unchanged, and [[1]] at level 0
// reports 2. Commas, colons and words inside an array or object are not looked at, so success
// means only that strings close and brackets match.
JsonValueScanner::Span JsonValueScanner::valueSpan(std::size_t offset, int level, int maxLevel) {
    const std::size_t size = text_.size();
    if (offset >= size) return failure(offset, "the text ends where a value should start");
    const char first = text_.at(offset);
    if (first == '"') {
        const std::size_t end = stringEnd(offset);
        if (end == 0) return failure(offset, "a string is not closed");
        return Span{true, end, level, 0, {}, Verdict::Valid};
    }
    if (first != '[' && first != '{') {
        std::size_t end = offset;
        while (end < size && IsAtomCharacter(text_.at(end))) ++end;
        if (end == offset) return failure(offset, "unexpected character");
        return Span{true, end, level, 0, {}, Verdict::Valid};
    }
    // A walk that failed earlier may have left brackets behind.
    closers_.clear();
    int deepest = level;
    std::size_t at = offset;
    std::size_t paced = offset;
    // 16 bytes at a time; the window is followed by readable padding. After
    // a string the window may have moved, so the scan starts again past it.
    while (at < size) {
        // A slice at a time, however large a kept window grows.
        const std::string_view window = text_.from(at).substr(0, kPaceBytes);
        // The window is already taken here, so the callback must not make the text move it.
        if (at - paced >= kPaceBytes && pace_) {
            paced = at;
            pace_(at);
        }
        std::size_t afterString = 0;
        for (std::size_t block = 0; block < window.size() && afterString == 0; block += 16) {
            unsigned mask = StructuralMask(window.data() + block);
            // The last block of a slice may be short: with 5 bytes left only bits 0 to 4 are kept.
            // The others stand for padding or for bytes of the next slice, which would be counted
            // twice.
            if (window.size() - block < 16) mask &= (1u << (window.size() - block)) - 1;
            // Clearing the lowest set bit on each turn visits the hits in text order, which
            // bracket matching depends on.
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t here = at + block + static_cast<std::size_t>(__builtin_ctz(mask));
                const char c = window[here - at];
                if (c == '"') {
                    // Finding the end may move the window, so neither the window nor the rest of
                    // the mask may be used afterwards. A nonzero afterString ends the block loop
                    // as well, and hits inside the string are dropped with the mask.
                    afterString = stringEnd(here);
                    if (afterString == 0) return failure(here, "a string is not closed");
                    break;
                }
                if (c == '[' || c == '{') {
                    // The brackets already open plus this one, on top of the outer level: at level
                    // 1 with two open, the next is 4. It is tested before the push, so the stack
                    // stays within the limit.
                    const int nesting = level + static_cast<int>(closers_.size()) + 1;
                    if (nesting > maxLevel) {
                        return failure(here, "arrays and objects are nested more than " +
                                                 std::to_string(maxLevel) + " levels deep");
                    }
                    if (nesting > deepest) deepest = nesting;
                    closers_.push_back(c == '[' ? ']' : '}');
                } else {
                    // The stack has an entry here: the value's first character is an opening
                    // bracket, and the walk returns as soon as the stack empties.
                    if (closers_.back() != c) return failure(here, "mismatched bracket");
                    closers_.pop_back();
                    if (closers_.empty())
                        return Span{true, here + 1, deepest, 0, {}, Verdict::Valid};
                }
            }
        }
        at = afterString != 0 ? afterString : at + window.size();
    }
    return failure(size, "the text ends inside an array or object");
}

// A state machine in which expect says what may come next and closers_ says what is open. For
// [1,"a"] at offset 0 it goes from Value to FirstValue at the bracket, to Separator after 1, to
// Value after the comma and to Separator after the string; the closing bracket then empties the
// stack and the end is 7.
JsonValueScanner::Span JsonValueScanner::checkedSpan(std::size_t offset, int level, int maxLevel,
                                                     JsonDialect dialect) {
    // What is awaited next: a value (after '[', ':' or ',' in an array), a
    // member name (after '{' or ',' in an object), ':', or ',' or a closer.
    enum class Expect { Value, FirstValue, Name, FirstName, Colon, Separator };
    const std::size_t size = text_.size();
    closers_.clear();
    int deepest = level;
    Expect expect = Expect::Value;
    std::size_t at = offset;
    std::size_t paced = offset;
    while (true) {
        if (at - paced >= kPaceBytes && pace_) {
            paced = at;
            pace_(at);
        }
        if (at >= size) {
            return failure(size, closers_.empty() ? "the text ends where a value should start"
                                                  : "the text ends inside an array or object");
        }
        const char c = text_.at(at);
        // White space is skipped between tokens but not at the starting offset, where it ends as
        // an unexpected character; callers skip it first.
        if (IsWhitespace(c) && at != offset) {
            ++at;
            continue;
        }
        // Strings are passed whole, so these stand outside them.
        if (c == '/' || c == '\f' || c == '\v')
            return failure(at, "a comment or white space beyond JSON", Verdict::Lenient);
        bool valueDone = false;
        switch (expect) {
            case Expect::FirstValue:
                // Only directly after '[' may the array close without a value. In [1,] the comma
                // leads to Value instead, where the bracket is an unexpected character.
                if (c == ']') {
                    closers_.pop_back();
                    valueDone = true;
                    ++at;
                    break;
                }
                [[fallthrough]];
            case Expect::Value:
                if (c == '"') {
                    const StringScan scan = scanString(at);
                    if (scan.end == 0) return failure(at, "a string is not closed");
                    if (!scan.escapesValid)
                        return failure(at, "an unknown escape", Verdict::Lenient);
                    at = scan.end;
                    valueDone = true;
                } else if (c == '[' || c == '{') {
                    const int nesting = level + static_cast<int>(closers_.size()) + 1;
                    if (nesting > maxLevel) {
                        return failure(at, "arrays and objects are nested more than " +
                                               std::to_string(maxLevel) + " levels deep");
                    }
                    if (nesting > deepest) deepest = nesting;
                    closers_.push_back(c == '[' ? ']' : '}');
                    expect = c == '[' ? Expect::FirstValue : Expect::FirstName;
                    ++at;
                } else {
                    // Mostly short numbers, judged where they lie.
                    const std::string_view window = text_.from(at);
                    std::size_t length = 0;
                    while (length < window.size() && IsAtomCharacter(window[length])) ++length;
                    // A word that reaches the end of the window may go on in the next one: "123"
                    // could be cut after "12" and pass as a whole number. Such words, and forms
                    // only a lenient parser takes, are gathered below character by character.
                    if (length > 0 && length < window.size() &&
                        (IsStrictNumber(window.substr(0, length)) ||
                         window.substr(0, length) == "true" ||
                         window.substr(0, length) == "false" ||
                         window.substr(0, length) == "null")) {
                        at += length;
                        valueDone = true;
                        break;
                    }
                    std::string token;
                    bool numeric = true;
                    for (std::size_t end = at; end < size; ++end) {
                        const char atom = text_.at(end);
                        if (!IsAtomCharacter(atom)) break;
                        if (token.size() == kLongestAtom)
                            return failure(at, "a very long word", Verdict::Lenient);
                        numeric = numeric && IsNumberCharacter(atom);
                        token.push_back(atom);
                    }
                    if (token.empty()) return failure(at, "unexpected character", Verdict::Lenient);
                    const bool literal = token == "true" || token == "false" || token == "null";
                    // The dialect decides here: ".5" is taken in a streamed FeatureCollection but
                    // refused under json-c, and NaN passes in both.
                    if (!literal && !ReadJsonNumber(token, dialect).valid) {
                        // json-c also takes words in other cases and more.
                        return failure(at, "a value that is not valid JSON",
                                       numeric ? Verdict::Broken : Verdict::Lenient);
                    }
                    at += token.size();
                    valueDone = true;
                }
                break;
            case Expect::FirstName:
                // As with arrays, an object may close here only while it is empty; after a comma a
                // name is required.
                if (c == '}') {
                    closers_.pop_back();
                    valueDone = true;
                    ++at;
                    break;
                }
                [[fallthrough]];
            case Expect::Name: {
                if (c != '"') return failure(at, "expected a member name", Verdict::Lenient);
                const StringScan scan = scanString(at);
                if (scan.end == 0) return failure(at, "a string is not closed");
                if (!scan.escapesValid) return failure(at, "an unknown escape", Verdict::Lenient);
                at = scan.end;
                expect = Expect::Colon;
                break;
            }
            case Expect::Colon:
                if (c != ':') return failure(at, "expected :");
                expect = Expect::Value;
                ++at;
                break;
            case Expect::Separator:
                if (c == ',') {
                    // The innermost open bracket tells whether the comma separates array values or
                    // object members.
                    expect = closers_.back() == ']' ? Expect::Value : Expect::Name;
                    ++at;
                } else if (c == closers_.back()) {
                    closers_.pop_back();
                    valueDone = true;
                    ++at;
                } else {
                    return failure(at,
                                   closers_.back() == ']' ? "expected , or ]" : "expected , or }");
                }
                break;
        }
        if (valueDone) {
            // Must come before the switch to Separator, which reads the top of the stack. A plain
            // value at the outermost level also returns here, having pushed nothing.
            if (closers_.empty()) return Span{true, at, deepest, 0, {}, Verdict::Valid};
            expect = Expect::Separator;
        }
    }
}

}  // namespace tarvik
