#pragma once

// One flatbuffer read in place, every offset, length and alignment checked
// before it is followed, as flatbuffers' own Verifier checks a buffer (and
// no less strictly), so that a buffer this view accepts is one the Verifier
// accepts too. A field that fails a check reads as invalid, never as absent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarvik::flatgeobuf {

using Bytes = std::span<const std::uint8_t>;

// The Verifier's limits on the tables in one buffer.
constexpr unsigned kMaxTableDepth = 64;
constexpr std::size_t kMaxTables = 1'000'000;

// A vector field: `count` elements of `size` bytes from `data`.
struct VectorView {
    const std::uint8_t* data = nullptr;
    std::uint32_t count = 0;
};

class FlatBuffer;

// A table of a FlatBuffer; fields are numbered from 0 in schema order.
class TableView {
  public:
    // Whether field `field` is present.
    bool has(unsigned field) const { return fieldOffset(field) != 0; }
    // A scalar field of `width` bytes (1, 2, 4 or 8), little-endian; the
    // default when absent, nothing when it fails its checks.
    std::optional<std::uint64_t> scalar(unsigned field, unsigned width,
                                        std::uint64_t fallback) const;
    // A vector field of `elementSize`-byte elements: empty data and no
    // elements when absent, nothing when it fails its checks.
    std::optional<VectorView> vector(unsigned field, std::size_t elementSize) const;
    // A table field; nothing when absent or when it fails its checks
    // (`absent` tells which).
    std::optional<TableView> table(unsigned field, bool& absent) const;
    // Element `i` of a vector of tables read with vector(field, 4).
    std::optional<TableView> element(const VectorView& tables, std::uint32_t i) const;

  private:
    friend class FlatBuffer;
    TableView(FlatBuffer& buffer, std::size_t at, std::size_t vtable, std::uint16_t vtableSize)
        : buffer_(&buffer), at_(at), vtable_(vtable), vtableSize_(vtableSize) {}
    std::uint16_t fieldOffset(unsigned field) const;

    FlatBuffer* buffer_;
    std::size_t at_;
    std::size_t vtable_;
    std::uint16_t vtableSize_;
};

class FlatBuffer {
  public:
    // `base`: how far after a boundary of 8 the bytes begin, which is where
    // the buffer was aligned when it was written (4 for a header read after
    // its size prefix).
    explicit FlatBuffer(Bytes bytes, std::size_t base = 0) : bytes_(bytes), base_(base) {}
    // The root table, or nothing when it fails its checks.
    std::optional<TableView> root();
    // How many tables were opened, as the Verifier counts them.
    std::size_t tables() const { return tables_; }

  private:
    friend class TableView;
    // The Verifier's range check: `length` bytes at `at`, strictly shorter
    // than the buffer.
    bool fits(std::size_t at, std::size_t length) const {
        return length < bytes_.size() && at <= bytes_.size() - length;
    }
    bool aligned(std::size_t at, std::size_t align) const {
        return ((at + base_) & (align - 1)) == 0;
    }
    std::uint64_t read(std::size_t at, unsigned width) const;
    // The target of the offset stored at `at`, or nothing.
    std::optional<std::size_t> follow(std::size_t at) const;
    std::optional<TableView> tableAt(std::size_t at);

    Bytes bytes_;
    std::size_t base_;
    std::size_t tables_ = 0;
};

}  // namespace tarvik::flatgeobuf
