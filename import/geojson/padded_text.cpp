#include "import/geojson/padded_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvik {

namespace {

// One pread's worth: large enough that calls cost nothing next to parsing,
// small enough that memory stays a few MiB for any file.
constexpr std::size_t kBlock = std::size_t{1} << 20;

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PaddedText::PaddedText(const char* data, std::size_t size)
    : window_(data), begin_(0), end_(size), size_(size) {}

PaddedText::PaddedText(const std::string& path, std::size_t padding, std::size_t block)
    : padding_(padding), block_(block != 0 ? block : kBlock) {
    // Non-blocking: a FIFO in the file's place is refused below, not waited on.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = SystemError("Cannot open the file");
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        error_ = SystemError("Cannot read the file's size");
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        error_ = "Not a regular file";
        return;
    }
    size_ = static_cast<std::size_t>(status.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

PaddedText::PaddedText(int fd, std::size_t size, std::size_t padding, std::size_t block)
    : size_(size), padding_(padding), block_(block), fd_(fd) {}

std::unique_ptr<PaddedText> PaddedText::sibling() const {
    if (fd_ < 0) return std::unique_ptr<PaddedText>(new PaddedText(window_, size_));
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::unique_ptr<PaddedText>(new PaddedText(fd, size_, padding_, block_));
}

PaddedText::~PaddedText() {
    if (fd_ >= 0) ::close(fd_);
}

void PaddedText::load(std::size_t begin, std::size_t end) {
    if (fd_ < 0) throw std::logic_error("PaddedText: offset outside the text in memory");
    if (keep_ <= begin && keep_ >= begin_) begin = keep_;
    // Whatever of the old window the new one starts with stays, and the
    // window at least doubles then: a value kept whole while it is scanned
    // costs its length to read, and at most twice its length in memory.
    const std::size_t old = begin >= begin_ && begin < end_ ? end_ - begin : 0;
    end = std::min(size_, std::max({end, begin + block_, begin + 2 * old}));
    const std::size_t length = end - begin;
    const std::size_t kept = std::min(old, length);
    if (length > capacity_) {
        std::unique_ptr<char[]> larger(new char[length + padding_]);
        if (kept > 0) std::memcpy(larger.get(), window_ + (begin - begin_), kept);
        buffer_ = std::move(larger);
        capacity_ = length;
    } else if (kept > 0) {
        std::memmove(buffer_.get(), window_ + (begin - begin_), kept);
    }
    for (std::size_t done = kept; done < length;) {
        const ssize_t got =
            ::pread(fd_, buffer_.get() + done, length - done, static_cast<off_t>(begin + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw TextReadFailure(SystemError("Cannot read the file"));
        if (got == 0) throw TextReadFailure("the file changed while it was read");
        done += static_cast<std::size_t>(got);
    }
    std::memset(buffer_.get() + length, 0, padding_);
    window_ = buffer_.get();
    begin_ = begin;
    end_ = end;
    ++loads_;
}

}  // namespace tarvik
