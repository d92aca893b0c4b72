/*
 * Picks the id, the plain geometry and the length of one feature object out of GeoJSON text
 * without building a JSON tree. Walk is a cursor over the caller's text whose members() loop hands
 * member names to a callback, which must consume the value or fail. ReadFeatureText runs that loop
 * over the feature and ReadProperties runs it again on the nested properties, both on the same
 * Walk and FeatureId. The first failure sticks in the Walk, ends the loops and becomes the
 * feature's status.
 */
#include "import/check_read/geojson_feature_text.h"

#include <algorithm>

namespace tarvik::catalog {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {

using Status = FeatureText::Status;

// A walk over valid JSON: every failure is the text's end or a form this
// reader does not judge, never broken text.
class Walk {
  public:
    explicit Walk(std::string_view text)
        : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

    Status status = Status::Geometry;  // Geometry while nothing went wrong

    bool ok() const { return status == Status::Geometry; }
    std::size_t offset() const { return std::size_t(at_ - begin_); }
    std::string_view rest() const { return {at_, std::size_t(end_ - at_)}; }
    // Not checked against the end: bytes must be at most rest().size().
    void advance(std::size_t bytes) { at_ += bytes; }

    void fail(Status why) {
        // Only the first failure counts, so a caller may answer a false result with
        // fail(NotJudged) and an Incomplete recorded before it still stands.
        if (ok()) status = why;
    }
    // The byte at the walk, white space passed; 0 at the text's end.
    char peek() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
        if (at_ == end_) fail(Status::Incomplete);
        return at_ < end_ ? *at_ : 0;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // A string's contents; `escaped` when they hold an escape.
    std::string_view string(bool& escaped) {
        escaped = false;
        if (!take('"')) return {};
        const char* const first = at_;
        for (; at_ < end_ && *at_ != '"'; ++at_) {
            if (*at_ == '\\') {
                escaped = true;
                // The character after a backslash is passed unseen, so an escaped quote does not
                // close the string; the break keeps the loop's own step from going beyond the end.
                if (++at_ == end_) break;
            }
        }
        if (at_ >= end_) {
            fail(Status::Incomplete);
            return {};
        }
        return {first, std::size_t(at_++ - first)};
    }
    void skipValue() {
        const char first = peek();
        if (first == '"') {
            bool escaped = false;
            string(escaped);
            return;
        }
        if (first != '{' && first != '[') {
            while (at_ < end_ && *at_ != ',' && *at_ != '}' && *at_ != ']' && *at_ != ' ' &&
                   *at_ != '\n' && *at_ != '\r' && *at_ != '\t')
                ++at_;
            // A number or word that touches the end may go on in text not given yet, so it is not
            // taken as whole.
            if (at_ == end_) fail(Status::Incomplete);
            return;
        }
        long depth = 0;
        for (; at_ < end_; ++at_) {
            const char c = *at_;
            if (c == '"') {
                bool escaped = false;
                string(escaped);
                // string() stops past the closing quote; one step back lets the loop's own step
                // land there.
                --at_;
            } else if (c == '{' || c == '[') {
                // Braces and brackets share one count, which is enough in valid JSON: {"a":[1]}
                // goes 1, 2, 1, 0.
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                ++at_;
                return;
            }
        }
        fail(Status::Incomplete);
    }
    // A JSON integer of at most 18 digits, not negative: one GDAL keeps as
    // it is for a feature id.
    bool wholeNumber(long long& number) {
        peek();
        const char* const first = at_;
        number = 0;
        for (; at_ < end_ && *at_ >= '0' && *at_ <= '9'; ++at_) number = number * 10 + (*at_ - '0');
        const std::size_t digits = std::size_t(at_ - first);
        if (at_ == end_) fail(Status::Incomplete);
        const bool delimited = at_ < end_ && (*at_ == ',' || *at_ == '}' || *at_ == ' ' ||
                                              *at_ == '\n' || *at_ == '\r' || *at_ == '\t');
        // The digits must run up to a delimiter: 12.5 stops at the point and -5 has no digits, so
        // both are refused, while 0 passes. Testing delimited first keeps *first inside the text.
        return delimited && digits >= 1 && digits <= 18 && !(*first == '0' && digits > 1);
    }
    // Walks an object's members, calling `member(name)` with the walk at each value.
    template <class Member>
    void members(Member&& member) {
        if (!take('{')) return fail(Status::NotJudged);
        if (take('}')) return;
        while (ok()) {
            bool escaped = false;
            const std::string_view name = string(escaped);
            if (!ok()) return;
            if (escaped) return fail(Status::NotJudged);
            if (!take(':')) return fail(Status::NotJudged);
            // The callback must leave the walk just past the value, since a comma or the closing
            // brace is expected next.
            member(name);
            if (!ok() || take('}')) return;
            if (!take(',')) return fail(Status::NotJudged);
        }
    }

  private:
    const char* begin_;
    const char* at_;
    const char* end_;
};

void ReadProperties(Walk& walk, FeatureId& id) {
    if (walk.peek() == 'n') return walk.skipValue();
    walk.members([&](std::string_view name) {
        if (name == "id") {
            // A source already set means a second id, the feature's own or a repeated one here.
            // ReadFeatureText makes the same test, so the two are refused in either order.
            if (id.source != IdSource::None || !walk.wholeNumber(id.value))
                return walk.fail(Status::NotJudged);
            id.source = IdSource::Properties;
        } else if (SameIgnoringCase(name, "id") || name == "_id") {
            walk.fail(Status::NotJudged);
        } else {
            walk.skipValue();
        }
    });
}

}  // namespace

void ReadFeatureText(std::string_view text, FeatureText& feature) {
    // The positions are not cleared here: with a null or missing geometry they keep what an
    // earlier call left, so they count only under Status::Geometry.
    feature.id = FeatureId{};
    feature.geometryText = {};
    Walk walk(text);
    bool typed = false;
    bool hasGeometry = false;
    bool hasProperties = false;
    walk.members([&](std::string_view name) {
        if (name == "type") {
            bool escaped = false;
            if (typed || walk.peek() != '"' || walk.string(escaped) != "Feature")
                return walk.fail(Status::NotJudged);
            typed = true;
        } else if (name == "geometry") {
            if (hasGeometry) return walk.fail(Status::NotJudged);
            hasGeometry = true;
            if (walk.peek() != '{') return walk.skipValue();  // null
            const std::size_t length = ReadPlainGeometry(walk.rest(), feature.positions);
            // Not plain, or past the text: which one, a whole feature's text tells.
            if (length == 0) return walk.fail(Status::Incomplete);
            // A view into the caller's text, which must outlive it.
            feature.geometryText = walk.rest().substr(0, length);
            walk.advance(length);
        } else if (name == "id") {
            if (feature.id.source != IdSource::None || !walk.wholeNumber(feature.id.value))
                return walk.fail(Status::NotJudged);
            feature.id.source = IdSource::Feature;
        } else if (name == "properties") {
            if (hasProperties) return walk.fail(Status::NotJudged);
            hasProperties = true;
            ReadProperties(walk, feature.id);
        } else if (SameIgnoringCase(name, "id") || SameIgnoringCase(name, "type") ||
                   SameIgnoringCase(name, "geometry") || SameIgnoringCase(name, "properties")) {
            walk.fail(Status::NotJudged);
        } else {
            walk.skipValue();
        }
    });
    // After success this is just past the closing brace; after a failure it is only where the walk
    // stopped.
    feature.length = walk.offset();
    if (!walk.ok()) {
        feature.status = walk.status;
    } else if (!typed) {
        feature.status = Status::NotJudged;
    } else {
        // A geometry of length 0 has failed above, so empty text can only mean null or missing.
        feature.status = feature.geometryText.empty() ? Status::NoGeometry : Status::Geometry;
    }
}

}  // namespace tarvik::catalog
