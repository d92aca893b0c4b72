// Any bytes, read as a GeoJSON file: no crash, no exception, no read past
// the padding; an extent and a z range are ordered and finite, a refusal says why, and
// progress only moves forward within [0, 1]. Read again with its features
// cut into chunks of a few bytes on several threads (the first byte picks
// the size), the answer is the same, bit for bit.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "import/geojson/geojson_extent.h"

namespace {

using tarvik::GeoJsonExtentResult;

bool Same(const GeoJsonExtentResult& a, const GeoJsonExtentResult& b) {
    const double first[] = {a.minX, a.minY, a.maxX, a.maxY, a.minZ, a.maxZ};
    const double second[] = {b.minX, b.minY, b.maxX, b.maxY, b.minZ, b.maxZ};
    for (int i = 0; i < 6; ++i)
        if (std::bit_cast<std::uint64_t>(first[i]) != std::bit_cast<std::uint64_t>(second[i]))
            return false;
    return a.status == b.status && a.hasZ == b.hasZ && a.message == b.message &&
           a.crsJson == b.crsJson;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik;
    using Status = GeoJsonExtentResult::Status;
    // An exact-size copy, so the sanitizer sees any read beyond the padding.
    std::vector<char> padded(size + GeoJsonBufferPadding(), ' ');
    if (size > 0) std::memcpy(padded.data(), data, size);
    GeoJsonExtentResult results[2];
    for (int run = 0; run < 2; ++run) {
        GeoJsonReadOptions options;
        options.threads = run == 0 ? 1 : 3;
        options.chunkBytes = run == 0 ? 0 : 1 + (size > 0 ? data[0] % 16 : 0);
        double last = -1;
        results[run] = ReadGeoJsonExtentFromBuffer(
            padded.data(), size,
            [&last](double fraction) {
                if (!(fraction >= last && fraction >= 0 && fraction <= 1)) std::abort();
                last = fraction;
                return true;
            },
            options);
    }
    const GeoJsonExtentResult& result = results[0];
    if (!Same(result, results[1])) std::abort();
    switch (result.status) {
        case Status::Extent:
            if (!(std::isfinite(result.minX) && std::isfinite(result.maxX) &&
                  std::isfinite(result.minY) && std::isfinite(result.maxY) &&
                  result.minX <= result.maxX && result.minY <= result.maxY))
                std::abort();
            if (result.hasZ && !(std::isfinite(result.minZ) && std::isfinite(result.maxZ) &&
                                 result.minZ <= result.maxZ))
                std::abort();
            break;
        case Status::Failed:
            if (result.message.empty()) std::abort();
            break;
        case Status::NoGeometry:
        case Status::LeftToGdal:
            break;
        case Status::Cancelled:
            std::abort();  // progress never asked for it
    }
    return 0;
}
