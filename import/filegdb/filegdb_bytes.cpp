/*
 * Gives bounds-checked access to bytes held in memory or in a regular file. Source answers reads
 * at any offset without moving a shared file position, and Reader puts a refillable window over it
 * so that small neighbouring reads do not cost a system call each.
 */
#include "import/filegdb/filegdb_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

#include "base/file_name_bytes.h"

namespace tarvik::catalog::filegdb {
namespace {

constexpr std::size_t kBlockSize = std::size_t(256) << 10;

}  // namespace

std::optional<Source> Source::OpenFile(const QString& path) {
    if (path.startsWith(u"/vsi")) return std::nullopt;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int descriptor =
        ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    // The open descriptor is examined, not the path, so the file checked is the file later read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return Source(descriptor, std::uint64_t(status.st_size));
}

Source::Source(Source&& other) noexcept
    : bytes_(other.bytes_), size_(other.size_), descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

Source::~Source() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool Source::Read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const {
    // Subtracting avoids the overflow that offset + length could have: with size 100 and offset
    // 90, a length of 20 exceeds the 10 left.
    if (offset > size_ || length > size_ - offset) return false;
    if (descriptor_ < 0) {
        std::copy_n(bytes_.data() + offset, length, out);
        return true;
    }
    while (length > 0) {
        const ssize_t got = ::pread(descriptor_, out, length, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += std::uint64_t(got);
        length -= std::size_t(got);
    }
    return true;
}

Bytes Reader::At(std::uint64_t offset, std::size_t length) {
    const std::uint64_t size = source_.size();
    if (offset > size || length > size - offset) return {};
    if (const Bytes memory = source_.memory(); !memory.empty() || size == 0)
        return memory.subspan(std::size_t(offset), length);
    if (offset < start_ || offset - start_ + length > filled_) {
        // Near the end the block shrinks: 10000 bytes from the end, a 100-byte request loads
        // 10000, not 262144.
        const auto want =
            std::size_t(std::min<std::uint64_t>(std::max(kBlockSize, length), size - offset));
        if (buffer_.size() < want) buffer_.resize(want);
        // The window is marked empty first, since a failed read may have overwritten part of the
        // buffer.
        filled_ = 0;
        if (!source_.Read(offset, want, buffer_.data())) return {};
        start_ = offset;
        filled_ = want;
    }
    return Bytes(buffer_.data() + (offset - start_), length);
}

double LeDouble(const std::uint8_t* at) { return std::bit_cast<double>(Le64(at)); }

}  // namespace tarvik::catalog::filegdb
