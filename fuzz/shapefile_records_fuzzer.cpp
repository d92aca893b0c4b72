// The shapefile records reader on arbitrary .shp and .shx bytes: one input
// holds both, split where its first four bytes say.

#include <cstddef>
#include <cstdint>
#include <span>

#include "import/shapefile/shapefile_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::span<const std::uint8_t> rest(data + 4, size - 4);
    const std::uint32_t split = (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                 std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24) %
                                std::uint32_t(rest.size() + 1);
    tarvik::catalog::ReadShapefileRecords(rest.first(split), rest.subspan(split), {},
                                          [](double) { return true; });
    return 0;
}
