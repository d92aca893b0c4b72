#pragma once

// The bytes of a .gdbtable or .gdbtablx: in memory, or a regular file read a
// block at a time at any offset (pread, so that threads share one
// descriptor), and the little-endian numbers and variable-length integers
// the format stores. Every read is checked against the end of what it reads.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvik::catalog::filegdb {

using Bytes = std::span<const std::uint8_t>;

// A file opened read-only, or bytes in memory; closes what it opened.
class Source {
  public:
    explicit Source(Bytes bytes) : bytes_(bytes), size_(bytes.size()) {}
    // The regular file at `path`, or nothing: a FIFO, a device or a folder is
    // refused without waiting on it, and a name GDAL alone understands (a
    // URL, /vsi...) names no file here.
    static std::optional<Source> OpenFile(const QString& path);
    Source(Source&& other) noexcept;
    Source& operator=(Source&&) = delete;
    Source(const Source&) = delete;
    ~Source();

    std::uint64_t size() const { return size_; }
    // Copies `length` bytes at `offset` into `out`; false when they cannot
    // all be read.
    bool Read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const;
    // The whole of it when it lies in memory, else empty.
    Bytes memory() const { return descriptor_ < 0 ? bytes_ : Bytes(); }

  private:
    Source(int descriptor, std::uint64_t size) : size_(size), descriptor_(descriptor) {}
    Bytes bytes_;
    std::uint64_t size_ = 0;
    int descriptor_ = -1;
};

// A window on a Source refilled a block at a time; each thread has its own.
class Reader {
  public:
    explicit Reader(const Source& source) : source_(source) {}
    // The `length` bytes at `offset`, or empty when they lie past the end or
    // cannot be read. Valid until the next call.
    Bytes At(std::uint64_t offset, std::size_t length);

  private:
    const Source& source_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

inline std::uint16_t Le16(const std::uint8_t* at) { return std::uint16_t(at[0] | at[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}
inline std::uint64_t Le64(const std::uint8_t* at) {
    return std::uint64_t(Le32(at)) | std::uint64_t(Le32(at + 4)) << 32;
}
double LeDouble(const std::uint8_t* at);

// An unsigned integer of 7 bits a byte, low first, the high bit saying
// another follows, read from [at, end). Nothing when it runs past `end` or
// past the width GDAL reads it at (which GDAL reports as an error): 5 bytes
// for 32 bits, 10 for 64. A bit beyond the width is lost, as in GDAL.
template <typename T, int Width>
std::optional<T> VarUInt(const std::uint8_t*& at, const std::uint8_t* end) {
    T value = 0;
    for (int shift = 0; shift < Width; shift += 7) {
        if (at >= end) return std::nullopt;
        const std::uint8_t b = *at++;
        value |= T(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return value;
    }
    return std::nullopt;
}
inline std::optional<std::uint32_t> VarUInt32(const std::uint8_t*& at, const std::uint8_t* end) {
    return VarUInt<std::uint32_t, 32>(at, end);
}
inline std::optional<std::uint64_t> VarUInt64(const std::uint8_t*& at, const std::uint8_t* end) {
    return VarUInt<std::uint64_t, 64>(at, end);
}

}  // namespace tarvik::catalog::filegdb
