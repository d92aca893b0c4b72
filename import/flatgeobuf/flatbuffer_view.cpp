/*
 * Opens tables, vectors and scalars of a flatbuffer in place, checking alignment and range before
 * reading what an offset leads to. root() follows the offset at byte 0 to a table; its TableView
 * finds fields through the vtable and returns to the buffer's follow and tableAt for nested
 * tables. Views point at the FlatBuffer and its bytes, so both must outlive them.
 */
#include "import/flatgeobuf/flatbuffer_view.h"

namespace tarvik::flatgeobuf {
namespace {

// The largest buffer flatbuffers accepts, and so the largest byte size of
// one vector.
constexpr std::uint64_t kMaxBufferSize = 0x7fffffff;

}  // namespace

std::uint64_t FlatBuffer::read(std::size_t at, unsigned width) const {
    std::uint64_t value = 0;
    // Highest byte first, so bytes 34 12 (hex) give 0x1234. Nothing is range-checked here: callers
    // call fits beforehand.
    for (unsigned i = width; i-- > 0;) value = value << 8 | bytes_[at + i];
    return value;
}

std::optional<std::size_t> FlatBuffer::follow(std::size_t at) const {
    if (!aligned(at, 4) || !fits(at, 4)) return std::nullopt;
    const auto offset = std::uint32_t(read(at, 4));
    // Not to itself, not past 2 GiB, and inside the buffer.
    if (offset == 0 || offset > kMaxBufferSize || !fits(at + offset, 1)) return std::nullopt;
    return at + offset;
}

std::optional<TableView> FlatBuffer::tableAt(std::size_t at) {
    // Counted before the checks, so a failed opening counts, and so does a table reached twice.
    if (++tables_ > kMaxTables || !aligned(at, 4) || !fits(at, 4)) return std::nullopt;
    const auto back = std::int32_t(std::uint32_t(read(at, 4)));
    // The vtable lies at `at - back`, before or after the table.
    const std::int64_t vtable = std::int64_t(at) - back;
    // The sign is tested before the cast, which would turn a negative position into a huge one.
    if (vtable < 0 || !aligned(std::size_t(vtable), 2) || !fits(std::size_t(vtable), 2))
        return std::nullopt;
    const auto size = std::uint16_t(read(std::size_t(vtable), 2));
    // Checking the whole vtable here lets fieldOffset read entries without a range check.
    if ((size & 1) != 0 || !fits(std::size_t(vtable), size)) return std::nullopt;
    return TableView(*this, at, std::size_t(vtable), size);
}

std::optional<TableView> FlatBuffer::root() {
    const std::optional<std::size_t> at = follow(0);
    if (!at) return std::nullopt;
    return tableAt(*at);
}

std::uint16_t TableView::fieldOffset(unsigned field) const {
    // Two 16-bit sizes precede the entries, so field 2 is at byte 8; in an 8-byte vtable it reads
    // as absent.
    const std::size_t entry = 4 + 2 * std::size_t(field);
    if (entry + 2 > vtableSize_) return 0;
    return std::uint16_t(buffer_->read(vtable_ + entry, 2));
}

std::optional<std::uint64_t> TableView::scalar(unsigned field, unsigned width,
                                               std::uint64_t fallback) const {
    const std::uint16_t offset = fieldOffset(field);
    if (offset == 0) return fallback;
    const std::size_t at = at_ + offset;
    if (!buffer_->aligned(at, width) || !buffer_->fits(at, width)) return std::nullopt;
    return buffer_->read(at, width);
}

std::optional<VectorView> TableView::vector(unsigned field, std::size_t elementSize) const {
    const std::uint16_t offset = fieldOffset(field);
    if (offset == 0) return VectorView{};
    const std::optional<std::size_t> at = buffer_->follow(at_ + offset);
    if (!at || !buffer_->aligned(*at, 4) || !buffer_->fits(*at, 4)) return std::nullopt;
    const auto count = std::uint32_t(buffer_->read(*at, 4));
    // Dividing avoids overflow in the product below; with 8-byte elements, counts from 268435455
    // up are refused.
    if (count >= kMaxBufferSize / elementSize) return std::nullopt;
    if (!buffer_->fits(*at, 4 + std::size_t(count) * elementSize)) return std::nullopt;
    return VectorView{buffer_->bytes_.data() + *at + 4, count};
}

std::optional<TableView> TableView::table(unsigned field, bool& absent) const {
    const std::uint16_t offset = fieldOffset(field);
    absent = offset == 0;
    if (absent) return std::nullopt;
    const std::optional<std::size_t> at = buffer_->follow(at_ + offset);
    if (!at) return std::nullopt;
    return buffer_->tableAt(*at);
}

std::optional<TableView> TableView::element(const VectorView& tables, std::uint32_t i) const {
    // Turns the pointer back into a buffer position, so `tables` must come from this buffer. The
    // caller keeps `i` below the count.
    const auto slot = std::size_t(tables.data - buffer_->bytes_.data()) + 4 * std::size_t(i);
    const std::optional<std::size_t> at = buffer_->follow(slot);
    if (!at) return std::nullopt;
    return buffer_->tableAt(*at);
}

}  // namespace tarvik::flatgeobuf
