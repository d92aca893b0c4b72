#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik {

// Finds where JSON values end without building or validating them, so a
// large document can be cut into values that a validating parser then reads
// one at a time. Offsets are into the buffer given at construction.
class JsonValueScanner {
  public:
    JsonValueScanner(const char* data, std::size_t size) : data_(data), size_(size) {}

    // Past JSON whitespace and, when `recordSeparators`, RS (0x1E) bytes.
    std::size_t skipWhitespace(std::size_t offset, bool recordSeparators = false) const;

    struct Span {
        bool ok = false;
        std::size_t end = 0;   // one past the value when ok
        int deepestLevel = 0;  // nesting of its deepest array or object
        std::size_t errorOffset = 0;
        std::string error;
    };
    // The value that starts at `offset` (not whitespace). `level` is the
    // nesting of its container; a value nested deeper than `maxLevel` is an
    // error at the bracket that goes too deep.
    Span valueSpan(std::size_t offset, int level, int maxLevel);

    // One past the closing quote of the string opening at `offset`, or 0.
    std::size_t stringEnd(std::size_t offset) const;

  private:
    Span failure(std::size_t offset, std::string message) const;

    const char* data_;
    std::size_t size_;
    std::vector<char> closers_;  // the bracket each open container awaits
};

}  // namespace tarvik
