// Any bytes, read as a GeoJSON file: no crash, no exception, no read past
// the padding; an extent is ordered and finite, a refusal says why, and
// progress only moves forward within [0, 1].

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "import/geojson/geojson_extent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik;
    using Status = GeoJsonExtentResult::Status;
    // An exact-size copy, so the sanitizer sees any read beyond the padding.
    std::vector<char> padded(size + GeoJsonBufferPadding(), ' ');
    if (size > 0) std::memcpy(padded.data(), data, size);
    double last = -1;
    const GeoJsonExtentResult result =
        ReadGeoJsonExtentFromBuffer(padded.data(), size, [&last](double fraction) {
            if (!(fraction >= last && fraction >= 0 && fraction <= 1)) std::abort();
            last = fraction;
            return true;
        });
    switch (result.status) {
        case Status::Extent:
            if (!(std::isfinite(result.minX) && std::isfinite(result.maxX) &&
                  std::isfinite(result.minY) && std::isfinite(result.maxY) &&
                  result.minX <= result.maxX && result.minY <= result.maxY))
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
