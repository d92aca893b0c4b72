/*
 * Tracks strings and bracket depth over raw JSON bytes, so that a place deep in a long text can be
 * understood without parsing up to it. SummarizeStretch turns blocks of 64 bytes into bit masks
 * and adds up depth changes for both possible starting states. After then applies a summary to the
 * real state, so summaries must be joined in text order. EscapedAt settles from the bytes before a
 * cut whether its first byte is escaped, and FindElementStart walks singly from a known state to
 * an element. GuessElementStart uses no state and looks only at the punctuation around a brace.
 */
#include "import/geojson/structural_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The target attributes below let AVX2 code sit in a build for older CPUs; SummarizeStretch
// decides at run time whether to call it.
#define TARVIK_WIDE_SCAN 1
#endif

namespace tarvik {

namespace {

// Past this many backslashes in a row the state is left unknown; no text a
// reader would want cut there holds them.
constexpr std::size_t kLongestBackslashRun = 4096;

// Bit i of each mask stands for byte i of the block, lowest bit first, so a left shift moves
// towards later text. Braces and brackets share the open and close masks: depth is counted without
// regard to which kind it was.
struct BlockMasks {
    std::uint64_t backslash = 0;
    std::uint64_t quote = 0;
    std::uint64_t open = 0;
    std::uint64_t close = 0;
};

// 64 bytes, of which the first `valid` count.
std::uint64_t ValidBits(unsigned valid) {
    // A shift by 64 is undefined for a 64-bit value, so a full block takes its own branch. With
    // valid = 3 the result is binary 111.
    return valid >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
}

#if defined(__SSE2__)
// '[' and ']' are '{' and '}' without the 0x20 bit.
BlockMasks MasksOf(const char* data, unsigned valid) {
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lowerCase = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
        // Only the bracket tests use the folded bytes. Quotes and backslashes are compared
        // unfolded, since setting 0x20 would turn the control byte 0x02 into a quote.
        const __m128i folded = _mm_or_si128(bytes, lowerCase);
        const auto bits = [&](__m128i matches) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)))
                   << (16 * part);
        };
        masks.backslash |= bits(_mm_cmpeq_epi8(bytes, backslash));
        masks.quote |= bits(_mm_cmpeq_epi8(bytes, quote));
        masks.open |= bits(_mm_cmpeq_epi8(folded, open));
        masks.close |= bits(_mm_cmpeq_epi8(folded, close));
    }
    // All 64 bytes are loaded even when fewer count, so matches in the bytes after the text must
    // be cleared here.
    const std::uint64_t keep = ValidBits(valid);
    return {masks.backslash & keep, masks.quote & keep, masks.open & keep, masks.close & keep};
}
#else
// The byte-by-byte form for builds without SSE2. It stops at `valid`, so its masks need no
// trimming afterwards.
BlockMasks MasksOf(const char* data, unsigned valid) {
    BlockMasks masks;
    for (unsigned i = 0; i < std::min(valid, 64u); ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const char c = data[i];
        if (c == '\\') masks.backslash |= bit;
        if (c == '"') masks.quote |= bit;
        if ((c | 0x20) == '{') masks.open |= bit;
        if ((c | 0x20) == '}') masks.close |= bit;
    }
    return masks;
}
#endif

#if defined(TARVIK_WIDE_SCAN)
// The same 32 bytes at a time, for CPUs with AVX2 (most since 2013).
__attribute__((target("avx2"))) BlockMasks WideMasksOf(const char* data, unsigned valid) {
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i lowerCase = _mm256_set1_epi8(0x20);
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    BlockMasks masks;
    // No lambda here: it would not be compiled for AVX2.
    for (int part = 0; part < 2; ++part) {
        const __m256i bytes =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * part));
        const __m256i folded = _mm256_or_si256(bytes, lowerCase);
        const int shift = 32 * part;
        // The mask is a signed int whose top bit is byte 31. Going through uint32_t keeps a match
        // there from being sign-extended over the upper half of the 64-bit mask.
        masks.backslash |= std::uint64_t{static_cast<std::uint32_t>(
                               _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, backslash)))}
                           << shift;
        masks.quote |= std::uint64_t{static_cast<std::uint32_t>(
                           _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, quote)))}
                       << shift;
        masks.open |= std::uint64_t{static_cast<std::uint32_t>(
                          _mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, open)))}
                      << shift;
        masks.close |= std::uint64_t{static_cast<std::uint32_t>(
                           _mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, close)))}
                       << shift;
    }
    const std::uint64_t keep = ValidBits(valid);
    return {masks.backslash & keep, masks.quote & keep, masks.open & keep, masks.close & keep};
}
#endif

// The bytes escaped by a backslash; a backslash that is escaped escapes
// nothing. `carry`: the first byte is escaped, and on return, the next
// block's first.
std::uint64_t Escaped(std::uint64_t backslash, bool& carry) {
    // Most text has no backslash, and then only the carried-in escape can mark a byte, so the loop
    // over the bits is skipped.
    if (backslash == 0) {
        const std::uint64_t escaped = carry ? 1 : 0;
        carry = false;
        return escaped;
    }
    std::uint64_t escaped = 0;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        // The carry is tested before the backslash, which is what makes pairs cancel. For two
        // backslashes and a quote at bits 0 to 2, bit 0 sets the carry, bit 1 is escaped and
        // clears it, and the quote at bit 2 stays a real one.
        if (carry) {
            escaped |= bit;
            carry = false;
        } else if (backslash & bit) {
            carry = true;
        }
    }
    return escaped;
}

// Bit i: an odd number of quotes at or before i.
std::uint64_t PrefixXor(std::uint64_t bits) {
    // Each round doubles the distance covered, so six shifts (1 to 32) reach all 64 bits. Quotes
    // at bits 2 and 5 give ones at bits 2, 3 and 4: the opening quote counts as inside, the
    // closing one as outside.
    for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
    return bits;
}

// Inlined into each caller, so that it is compiled for the caller's CPU.
template <typename Masks, typename Count>
[[gnu::always_inline]] inline StretchSummary Summarize(PaddedText& text, std::size_t begin,
                                                       std::size_t end, bool escapedFirst,
                                                       Masks masksOf, Count count) {
    StretchSummary summary;
    bool carry = escapedFirst;
    std::uint64_t inString = 0;  // all ones when a string is open, starting outside
    for (std::size_t at = begin; at < end;) {
        const std::string_view window = text.from(at);
        const std::size_t length = std::min(window.size(), end - at);
        // The window is followed by padding, so a last short block can be read whole.
        for (std::size_t i = 0; i < length; i += 64) {
            const BlockMasks masks = masksOf(
                window.data() + i, static_cast<unsigned>(std::min<std::size_t>(64, length - i)));
            const std::uint64_t quotes = masks.quote & ~Escaped(masks.backslash, carry);
            // XOR with all ones flips the whole block when a string was already open at its start.
            const std::uint64_t strings = PrefixXor(quotes) ^ inString;
            // Bit 63 is the state after the last byte, spread to all bits by the negation. It
            // holds for a short block too, because bits past `valid` have no quotes and repeat the
            // last state.
            inString = static_cast<std::uint64_t>(0) - (strings >> 63);
            // Starting inside a string swaps inside and outside for every byte, so the same mask
            // and its complement serve both assumptions in one pass.
            summary.depthIfOutside += count(masks.open & ~strings) - count(masks.close & ~strings);
            summary.depthIfInside += count(masks.open & strings) - count(masks.close & strings);
        }
        at += length;
    }
    summary.quotesOdd = inString != 0;
    return summary;
}

// The result is signed because a stretch may close more than it opens, which makes its depth
// change negative.
long CountPlain(std::uint64_t bits) { return __builtin_popcountll(bits); }

#if defined(TARVIK_WIDE_SCAN)
__attribute__((target("avx2,popcnt"))) long CountWide(std::uint64_t bits) {
    return __builtin_popcountll(bits);
}
__attribute__((target("avx2,popcnt"))) StretchSummary SummarizeWide(PaddedText& text,
                                                                    std::size_t begin,
                                                                    std::size_t end,
                                                                    bool escapedFirst) {
    return Summarize(text, begin, end, escapedFirst, WideMasksOf, CountWide);
}
#endif

bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Past the white space that ends just before `offset`, looking back at most
// kLongestGap bytes: where the byte before it stands, or kNowhere.
constexpr std::size_t kLongestGap = 64;
constexpr std::size_t kNowhere = ~std::size_t{0};
// A gap of 64 white space bytes is still crossed, while 65 give kNowhere, as does reaching the
// start of the text.
std::size_t ByteBefore(PaddedText& text, std::size_t offset) {
    for (std::size_t at = offset; at > 0 && offset - at <= kLongestGap; --at)
        if (!IsJsonSpace(text.at(at - 1))) return at - 1;
    return kNowhere;
}

}  // namespace

StretchSummary SummarizeStretch(PaddedText& text, std::size_t begin, std::size_t end,
                                bool escapedFirst) {
#if defined(TARVIK_WIDE_SCAN)
    // Asked once and kept. Both features are required, since the wide path is compiled to use
    // both.
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (wide) return SummarizeWide(text, begin, end, escapedFirst);
#endif
    return Summarize(text, begin, end, escapedFirst, MasksOf, CountPlain);
}

// For example, the stretch a"} entered inside a string at depth 3 has quotesOdd set and
// depthIfInside -1, so it ends outside at depth 2. `escaped` is left false, because a summary
// doesn't record a backslash at its end.
TextState After(const TextState& state, const StretchSummary& summary) {
    TextState next;
    next.inString = state.inString != summary.quotesOdd;
    next.depth = state.depth + (state.inString ? summary.depthIfInside : summary.depthIfOutside);
    return next;
}

bool EscapedAt(PaddedText& text, std::size_t offset, std::size_t floor, bool& known) {
    known = true;
    // `offset` must not be below `floor`, or the unsigned difference wraps. One byte more than the
    // limit is taken, so that a run of exactly 4096 can be told from a longer one.
    const std::size_t from = offset - std::min(offset - floor, kLongestBackslashRun + 1);
    if (from == offset) return false;
    const char* bytes = text.span(from, offset);
    std::size_t run = 0;
    while (run < offset - from && bytes[offset - from - 1 - run] == '\\') ++run;
    // The run may go on further back, so its parity means nothing and the returned value must be
    // ignored.
    if (run > kLongestBackslashRun) known = false;
    return run % 2 == 1;
}

ElementStart FindElementStart(PaddedText& text, std::size_t begin, std::size_t end,
                              TextState state) {
    ElementStart found;
    for (std::size_t at = begin; at < end;) {
        const std::string_view window = text.from(at);
        const std::size_t length = std::min(window.size(), end - at);
        for (std::size_t i = 0; i < length; ++i) {
            const char c = window[i];
            if (state.escaped) {
                state.escaped = false;
            } else if (state.inString) {
                if (c == '\\') state.escaped = true;
                if (c == '"') state.inString = false;
            } else if (c == '"') {
                state.inString = true;
            } else if (c == '{' || c == '[') {
                // Returned before the depth is raised, so the offset is that of the brace itself.
                // A '[' at depth 1 is only counted, and objects within it are passed over.
                if (c == '{' && state.depth == 1) return {ElementStart::Kind::Object, at + i};
                ++state.depth;
            } else if (c == '}' || c == ']') {
                if (--state.depth == 0) return {ElementStart::Kind::ArrayEnd, at + i};
            } else if (c == '\\') {
                // Backslashes escape outside strings too, as in Escaped, which knows nothing of
                // strings; both ways of reading must agree on which quotes count.
                state.escaped = true;
            }
        }
        at += length;
    }
    return found;
}

ElementStart GuessElementStart(PaddedText& text, std::size_t begin, std::size_t end) {
    for (std::size_t at = begin; at < end;) {
        const std::string_view window = text.from(at);
        const std::size_t length = std::min(window.size(), end - at);
        const void* brace = std::memchr(window.data(), '{', length);
        if (brace == nullptr) {
            at += length;
            continue;
        }
        const std::size_t candidate =
            at + static_cast<std::size_t>(static_cast<const char*>(brace) - window.data());
        // The look back is not held to `begin`, so an element whose comma lies before the stretch
        // is still found. In {"a":1}, { the brace at 9 leads to the comma at 7 and the '}' at 6,
        // and 9 is returned.
        const std::size_t comma = ByteBefore(text, candidate);
        if (comma != kNowhere && text.at(comma) == ',') {
            const std::size_t close = ByteBefore(text, comma);
            if (close != kNowhere && text.at(close) == '}')
                return {ElementStart::Kind::Object, candidate};
        }
        // A rejected brace, such as one after ':' or '[', costs one step, and the search resumes
        // at the byte after it.
        at = candidate + 1;
    }
    return {};
}

}  // namespace tarvik
