#pragma once

#include <cstddef>

#include "import/geojson/padded_text.h"

namespace tarvik {

// Where a stretch of JSON text leaves the string and nesting state, without
// knowing the state it starts in: found 64 bytes at a time, strings and
// escapes tracked as simdjson's first stage tracks them, so that stretches
// can be summed up on all cores and then joined in order.
struct StretchSummary {
    bool quotesOdd = false;   // it changes whether a string is open
    long depthIfOutside = 0;  // brackets opened minus closed outside strings,
    long depthIfInside = 0;   // when it starts outside, and inside, a string
};

// The state at a byte: whether it stands in a string, and whether a backslash
// before it escapes it; `depth` counts the open arrays and objects.
struct TextState {
    bool inString = false;
    bool escaped = false;
    long depth = 0;
};

// [begin, end) of `text`; `escapedFirst`: the byte at `begin` is escaped.
StretchSummary SummarizeStretch(PaddedText& text, std::size_t begin, std::size_t end,
                                bool escapedFirst);

// The state after a stretch summed up from `state`.
TextState After(const TextState& state, const StretchSummary& summary);

// Whether the byte at `offset` follows an odd run of backslashes that starts
// at or after `floor`; false in `known` when the run is too long to look at.
bool EscapedAt(PaddedText& text, std::size_t offset, std::size_t floor, bool& known);

// From `begin` in `state`, before `end`: the first '{' outside strings at
// depth 1 (an element of the array whose inside is depth 1), or the ']'
// that closes that array.
struct ElementStart {
    enum class Kind { Object, ArrayEnd, None };
    Kind kind = Kind::None;
    std::size_t offset = 0;
};
ElementStart FindElementStart(PaddedText& text, std::size_t begin, std::size_t end,
                              TextState state);

// Without the state: the first '{' in [begin, end) that follows '}' and ','
// (white space between), where an element after the first begins in
// collections as they are written. Only a guess, found without a pass over
// the bytes before it: a brace in a string or nested deeper looks the same.
ElementStart GuessElementStart(PaddedText& text, std::size_t begin, std::size_t end);

}  // namespace tarvik
