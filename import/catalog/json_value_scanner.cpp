/*
 * Finds where a JSON value ends by tracking only quotes and brackets, leaving the grammar inside
 * to a later parser. A caller moves to a value with skipWhitespace and passes that offset to
 * valueSpan, which jumps over strings with stringEnd and keeps a stack of awaited closing
 * brackets. That stack is a member reused between calls, so one scanner cannot serve two threads
 * at once.
 */
#include "import/catalog/json_value_scanner.h"

#include <array>
#include <cstring>

namespace tarvik {

namespace {

// The bytes at which valueSpan must act inside a container; commas, colons, digits and letters are
// passed over one by one.
constexpr std::array<bool, 256> MakeStructuralTable() {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'"', '[', ']', '{', '}'}) table[c] = true;
    return table;
}
constexpr std::array<bool, 256> kStructural = MakeStructuralTable();

bool IsWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The characters of true, false, null and numbers; the parser judges them.
bool IsAtomCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '+' || c == '.';
}

}  // namespace

std::size_t JsonValueScanner::skipWhitespace(std::size_t offset, bool recordSeparators) const {
    while (offset < size_ &&
           (IsWhitespace(data_[offset]) || (recordSeparators && data_[offset] == '\x1e'))) {
        ++offset;
    }
    return offset;
}

std::size_t JsonValueScanner::stringEnd(std::size_t offset) const {
    std::size_t from = offset + 1;
    while (from < size_) {
        const void* quote = std::memchr(data_ + from, '"', size_ - from);
        if (quote == nullptr) return 0;
        const std::size_t at = static_cast<const char*>(quote) - data_;
        // A quote is escaped when an odd number of backslashes precedes it: after \" the string
        // goes on, after \\" it ends. The count stops at the opening quote so that it takes in
        // nothing before the string.
        std::size_t backslashes = 0;
        while (at - backslashes > offset + 1 && data_[at - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return at + 1;
        from = at + 1;
    }
    return 0;
}

JsonValueScanner::Span JsonValueScanner::failure(std::size_t offset, std::string message) const {
    Span span;
    span.errorOffset = offset;
    span.error = std::move(message);
    return span;
}

JsonValueScanner::Span JsonValueScanner::valueSpan(std::size_t offset, int level, int maxLevel) {
    if (offset >= size_) return failure(offset, "the text ends where a value should start");
    const char first = data_[offset];
    if (first == '"') {
        const std::size_t end = stringEnd(offset);
        if (end == 0) return failure(offset, "a string is not closed");
        return Span{true, end, level, 0, {}};
    }
    if (first != '[' && first != '{') {
        std::size_t end = offset;
        while (end < size_ && IsAtomCharacter(data_[end])) ++end;
        // Nothing was consumed, as when a comma or closing bracket stands where a value should.
        if (end == offset) return failure(offset, "unexpected character");
        return Span{true, end, level, 0, {}};
    }
    // An earlier call that failed may have left brackets behind.
    closers_.clear();
    int deepest = level;
    std::size_t at = offset;
    while (at < size_) {
        const unsigned char c = static_cast<unsigned char>(data_[at]);
        if (!kStructural[c]) {
            ++at;
            continue;
        }
        if (c == '"') {
            const std::size_t end = stringEnd(at);
            if (end == 0) return failure(at, "a string is not closed");
            at = end;
            continue;
        }
        if (c == '[' || c == '{') {
            // With level 2, the text [[1]] puts its outer array at 3 and its inner one at 4, so a
            // maxLevel of 3 fails at the second bracket.
            const int nesting = level + static_cast<int>(closers_.size()) + 1;
            if (nesting > maxLevel) {
                return failure(at, "arrays and objects are nested more than " +
                                       std::to_string(maxLevel) + " levels deep");
            }
            if (nesting > deepest) deepest = nesting;
            closers_.push_back(c == '[' ? ']' : '}');
        } else {
            // The stack is not empty here: the first character pushed a bracket, and the scan
            // returns as soon as the last one is popped.
            if (closers_.back() != static_cast<char>(c)) return failure(at, "mismatched bracket");
            closers_.pop_back();
            if (closers_.empty()) return Span{true, at + 1, deepest, 0, {}};
        }
        ++at;
    }
    return failure(size_, "the text ends inside an array or object");
}

}  // namespace tarvik
