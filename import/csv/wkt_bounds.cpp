/*
 * Reads one geometry's well-known text by recursive descent and widens the caller's bounds as each
 * vertex is read, so no coordinates are kept. Both entry points make a parser for a single read:
 * it takes the type's keyword, then a dimension word, EMPTY or neither, then the body, whose
 * nested lists all come down to the one vertex reader. The cursor only moves forward, and a
 * refusal at any level ends the whole read as Unknown. Vertices merged before the refusal stay in
 * the bounds, so after Unknown the caller must not use them as the geometry's.
 */
#include "import/csv/wkt_bounds.h"

#include "import/csv/decimal_text.h"

namespace tarvik::csv {
namespace {

enum class Type {
    Point,
    LineString,
    Polygon,
    MultiPoint,
    MultiLineString,
    MultiPolygon,
    Collection
};

struct Keyword {
    std::string_view name;  // upper case
    Type type;
};
// Compared as whole words, so the order is free and "POINT" cannot match the start of "POINTZ",
// which is in no entry and makes the text Unknown.
constexpr Keyword kKeywords[] = {
    {"POINT", Type::Point},
    {"LINESTRING", Type::LineString},
    {"POLYGON", Type::Polygon},
    {"MULTIPOINT", Type::MultiPoint},
    {"MULTILINESTRING", Type::MultiLineString},
    {"MULTIPOLYGON", Type::MultiPolygon},
    {"GEOMETRYCOLLECTION", Type::Collection},
};

// Collections inside collections beyond this are left to GDAL.
constexpr int kMaxDepth = 16;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Clearing bit 0x20 folds case for letters only ('p', 0x70, becomes 'P', 0x50), so `word` must
// hold nothing else, as word() ensures. An empty word equals no name.
bool SameWord(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((word[i] & ~0x20) != upper[i]) return false;
    return true;
}

class Parser {
  public:
    // `quoteEnds`: a double quote ends the text as its end does.
    Parser(std::string_view text, VertexBounds& bounds, bool quoteEnds)
        : p_(text.data()),
          end_(text.data() + text.size()),
          bounds_(bounds),
          quoteEnds_(quoteEnds) {}

    const char* stop() const { return p_; }

    // "POINT Z (1 2 3)" sets the dimensions and goes on to the body; "POINT Z EMPTY" and "POINT
    // EMPTY" end at the last word. The dimensions must be known before the body, since every
    // vertex is read by them.
    WktRead read() {
        Type type;
        if (!keyword(type)) return WktRead::Unknown;
        skipSpaces();
        if (p_ < end_ && IsLetter(*p_)) {
            const std::string_view name = word();
            if (dimensions(name, dimensions_)) {
                skipSpaces();
                // A text that stops after the dimension word goes to the body too, which refuses
                // it for want of a '('.
                if (p_ == end_ || !IsLetter(*p_)) return finish(body(type, 0));
                if (!SameWord(word(), "EMPTY")) return WktRead::Unknown;
            } else if (!SameWord(name, "EMPTY")) {
                return WktRead::Unknown;
            }
            skipSpaces();
            return atEnd() ? WktRead::Empty : WktRead::Unknown;
        }
        return finish(body(type, 0));
    }

  private:
    // Set once from the outermost keyword; collection members are compared with it and never
    // change it.
    struct Dimensions {
        bool z = false;
        bool m = false;
        bool operator==(const Dimensions&) const = default;
    };

    // "Z", "M" or "ZM" after a type's keyword.
    static bool dimensions(std::string_view name, Dimensions& found) {
        if (SameWord(name, "Z")) {
            found = {true, false};
        } else if (SameWord(name, "M")) {
            found = {false, true};
        } else if (SameWord(name, "ZM")) {
            found = {true, true};
        } else {
            return false;
        }
        return true;
    }

    // A body followed by more text, as in "POINT (1 2) x", is refused although its vertex is
    // already in the bounds.
    WktRead finish(bool read) {
        if (!read) return WktRead::Unknown;
        skipSpaces();
        return atEnd() ? WktRead::Vertices : WktRead::Unknown;
    }

    // No token takes a quote, so stopping at one reads what stopping at the
    // end before it would.
    bool atEnd() const { return p_ == end_ || (quoteEnds_ && *p_ == '"'); }

    // Only the space byte is skipped: a tab or line break is left for the next token, which
    // refuses it.
    void skipSpaces() {
        while (p_ < end_ && *p_ == ' ') ++p_;
    }

    std::string_view word() {
        const char* start = p_;
        while (p_ < end_ && IsLetter(*p_)) ++p_;
        return {start, std::size_t(p_ - start)};
    }

    bool keyword(Type& type) {
        skipSpaces();
        const std::string_view name = word();
        for (const Keyword& k : kKeywords) {
            if (SameWord(name, k.name)) {
                type = k.type;
                return true;
            }
        }
        return false;
    }

    // On a mismatch the byte stays unread, so the list loops can try ',' and then ')' at the same
    // place.
    bool take(char c) {
        skipSpaces();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    bool peek(char c) {
        skipSpaces();
        return p_ < end_ && *p_ == c;
    }

    // One more number after a space.
    bool next(double& value) {
        // The space is required because a number ends at the first byte that cannot continue it:
        // without this test "1-2" would read as 1 and -2.
        if (p_ == end_ || *p_ != ' ') return false;
        skipSpaces();
        return ReadDecimal(p_, end_, value);
    }

    // "x y", then a Z and an M as the keyword says: a value more or less
    // is one GDAL reads its own way.
    bool vertex() {
        // All values are read and the byte after them checked before the bounds change, so a
        // refused vertex adds nothing.
        double x, y, z = 0, m = 0;
        skipSpaces();
        if (!ReadDecimal(p_, end_, x) || !next(y)) return false;
        if (dimensions_.z && !next(z)) return false;
        if (dimensions_.m && !next(m)) return false;
        skipSpaces();
        // A third value in a plain geometry, "1 2 3", is refused here at the 3. A ',' passes even
        // for a single point; the caller's take(')') then refuses it.
        if (p_ == end_ || (*p_ != ',' && *p_ != ')')) return false;
        bounds_.plane.add(x, y);
        if (dimensions_.z) bounds_.z.add(z);
        if (dimensions_.m) bounds_.m.add(m);
        return true;
    }

    // "(x y, x y, ...)"
    bool vertices() {
        // At least one vertex is needed, and one after each comma: "()" and "(1 2,)" are refused.
        // Neither the number of vertices nor the closing of a ring is checked.
        if (!take('(')) return false;
        do {
            if (!vertex()) return false;
        } while (take(','));
        return take(')');
    }

    // "((...), (...))"
    bool rings() {
        if (!take('(')) return false;
        do {
            if (!vertices()) return false;
        } while (take(','));
        return take(')');
    }

    // `member` must leave the cursor just past its own text, where a ',' or the closing ')' is
    // looked for.
    template <typename Member>
    bool list(Member member) {
        if (!take('(')) return false;
        do {
            if (!member()) return false;
        } while (take(','));
        return take(')');
    }

    bool body(Type type, int depth) {
        switch (type) {
            case Type::Point:
                if (!take('(') || !vertex()) return false;
                return take(')');
            case Type::LineString:
                return vertices();
            case Type::Polygon:
                return rings();
            case Type::MultiPoint: {
                // "MULTIPOINT (1 2, 3 4)" or "MULTIPOINT ((1 2), (3 4))";
                // GDAL takes the form of the first point for all of them.
                if (!take('(')) return false;
                // Decided once, so a mix such as "((1 2), 3 4)" is refused at its second point.
                const bool parenthesised = peek('(');
                do {
                    if (parenthesised) {
                        if (!take('(') || !vertex() || !take(')')) return false;
                    } else if (!vertex()) {
                        return false;
                    }
                } while (take(','));
                return take(')');
            }
            case Type::MultiLineString:
                return list([&] { return vertices(); });
            case Type::MultiPolygon:
                return list([&] { return rings(); });
            case Type::Collection:
                // The outermost collection has depth 0, so sixteen levels are read and a
                // seventeenth is refused, which limits the recursion.
                if (depth >= kMaxDepth) return false;
                // Members carry the collection's own keyword, or none in
                // a plain one: GDAL fills any other mix with zeros.
                return list([&] {
                    Type member;
                    if (!keyword(member)) return false;
                    skipSpaces();
                    Dimensions own;
                    // An EMPTY member is refused here, being a word that names no dimensions.
                    if (p_ < end_ && IsLetter(*p_) && !dimensions(word(), own)) return false;
                    // Vertices are read by the outer dimensions, so a plain POINT inside a
                    // "GEOMETRYCOLLECTION Z" must not get as far as its body.
                    if (own != dimensions_) return false;
                    return body(member, depth + 1);
                });
        }
        return false;
    }

    const char* p_;
    const char* const end_;
    VertexBounds& bounds_;
    const bool quoteEnds_;
    Dimensions dimensions_;
};

}  // namespace

// A double quote does not end the text here, so one anywhere in it gives Unknown.
WktRead MergeWktBounds(std::string_view text, VertexBounds& bounds) {
    return Parser(text, bounds, false).read();
}

// Trailing spaces are skipped before the end is tested, so for `POINT (1 2) ",5` the stop is the
// quote itself, not the space before it.
WktRead MergeWktBoundsToQuote(std::string_view text, VertexBounds& bounds, const char*& stop) {
    Parser parser(text, bounds, true);
    const WktRead read = parser.read();
    stop = parser.stop();
    return read;
}

}  // namespace tarvik::csv
