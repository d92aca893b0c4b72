#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

// Raised when the file cannot be read on, with the reason: shorter than when
// it was opened (what was read may belong to two versions of it) or a
// failed read.
class TextReadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A text read by offset, either a buffer in memory or a file read with
// pread a block at a time: nothing is mapped, so a file that shrinks under
// the reader is a TextReadFailure, never a fault. Every stretch handed out is
// followed by `padding` readable bytes. Reading an offset outside the
// window in memory may replace it, so a pointer or view stays valid only
// until the next call that reads.
class PaddedText {
  public:
    // `data` is followed by `padding` readable bytes after `size`.
    PaddedText(const char* data, std::size_t size);
    // Empty on failure; error() then says why. `block`: the bytes read at a
    // time (0: 1 MiB), the window's least size.
    PaddedText(const std::string& path, std::size_t padding, std::size_t block = 0);
    ~PaddedText();
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;

    // Another reader of the same text, with a window of its own, for
    // another thread; null when it cannot be had.
    std::unique_ptr<PaddedText> sibling() const;

    bool isOpen() const { return error_.empty(); }
    // How many times the window was read anew.
    std::size_t loads() const { return loads_; }
    const std::string& error() const { return error_; }
    std::size_t size() const { return size_; }

    // The byte at `offset` < size().
    char at(std::size_t offset) {
        if (offset - begin_ < end_ - begin_) return window_[offset - begin_];
        load(offset, offset + 1);
        return window_[offset - begin_];
    }
    // The bytes from `offset` < size() to the end of the window: at least one.
    std::string_view from(std::size_t offset) {
        if (offset - begin_ >= end_ - begin_) load(offset, offset + 1);
        return {window_ + (offset - begin_), end_ - offset};
    }
    // [begin, end) in one piece, followed by the padding.
    const char* span(std::size_t begin, std::size_t end) {
        if (begin < begin_ || end > end_) load(begin, end);
        return window_ + (begin - begin_);
    }
    // While set, a window read for a later offset still starts here, so that
    // span() from here needs no second read.
    void keepFrom(std::size_t offset) { keep_ = offset; }
    void keepNothing() { keep_ = kNone; }

  private:
    PaddedText(int fd, std::size_t size, std::size_t padding, std::size_t block);
    static constexpr std::size_t kNone = ~std::size_t{0};
    void load(std::size_t begin, std::size_t end);

    const char* window_ = nullptr;  // holds [begin_, end_) of the text
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t size_ = 0;
    std::size_t padding_ = 0;
    std::size_t block_ = 0;
    std::size_t keep_ = kNone;
    std::size_t loads_ = 0;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;  // of buffer_, padding excluded
    std::string error_;
};

}  // namespace tarvik
