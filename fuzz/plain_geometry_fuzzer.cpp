// Any bytes read as a geometry object by the one-pass plain reader and, when
// it takes them, by the full parser: the full parser must read the same
// bytes as a geometry with the same bounds, bit for bit, in either dialect,
// or, where the plain reader took a z, as a geometry with a third ordinate.
// A refusal must leave the bounds as they were.

#include <simdjson.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/geojson/geojson_geometry.h"
#include "import/geojson/plain_geometry.h"

namespace {

bool SameBits(const tarvik::PlanarBounds& a, const tarvik::PlanarBounds& b) {
    const double first[] = {a.minX, a.minY, a.maxX, a.maxY, a.minZ, a.maxZ};
    const double second[] = {b.minX, b.minY, b.maxX, b.maxY, b.minZ, b.maxZ};
    for (int i = 0; i < 6; ++i)
        if (std::bit_cast<std::uint64_t>(first[i]) != std::bit_cast<std::uint64_t>(second[i]))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Bounds that already hold a point, so that the merge is exercised too.
    PlanarBounds start;
    start.add(0.0, -0.0);
    PlanarBounds plain = start;
    const std::size_t length = ReadPlainGeometry(text, plain);
    if (length == 0) {
        if (!SameBits(plain, start)) std::abort();
        return 0;
    }
    if (length > size) std::abort();
    for (const JsonDialect dialect : {JsonDialect::Streaming, JsonDialect::JsonC}) {
        const simdjson::padded_string padded(text.substr(0, length));
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document document;
        simdjson::ondemand::value geometry;
        if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
            document.get_value().get(geometry) != simdjson::SUCCESS)
            std::abort();
        PlanarBounds full = start;
        const GeometryReading reading = ReadGeometryBounds(geometry, dialect, full);
        // The full parser takes no z: it must see one where the plain reader
        // ranged it (whose bounds the GDAL-held targets check).
        if (plain.hasZ()) {
            if (reading != GeometryReading::ThirdOrdinate) std::abort();
            continue;
        }
        if (reading != GeometryReading::Read || !SameBits(full, plain)) std::abort();
    }
    return 0;
}
