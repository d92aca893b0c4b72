/*
 * Tells whether a geometry is valid without printing why not, trying the cheapest way first.
 * IsValidQuietly asks CertainlySimpleRing about a plain polygon without holes, then builds a GEOS
 * polygon on the thread's own context, and leaves everything else to OGR with its messages
 * silenced. The coordinate buffers and the context are kept per thread, so threads share neither.
 */
#include "check/polygon_validity.h"

#include <cpl_error.h>
#include <geos_c.h>

#include <cmath>
#include <vector>

#include "check/simple_ring.h"

namespace tarvik::check {
namespace {

// Set up once a thread: making a context costs more than validating a
// small ring. No message handlers, so GEOS says nothing.
class ThreadContext {
  public:
    ThreadContext() : handle_(GEOS_init_r()) {}
    ~ThreadContext() { GEOS_finish_r(handle_); }
    // A copy would finish the same handle twice.
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    GEOSContextHandle_t handle() const { return handle_; }

  private:
    GEOSContextHandle_t handle_;
};

// Owns what GEOS made, on its context.
struct GeosGeometry {
    GEOSContextHandle_t context;
    GEOSGeometry* geometry;
    ~GeosGeometry() {
        // Null when GEOS refused a ring or once the geometry has been handed on.
        if (geometry) GEOSGeom_destroy_r(context, geometry);
    }
};

// A ring GEOS reads from WKB exactly as it stands: closed, at least four
// vertices, all finite. Anything else takes OGR's own path.
bool PlainRing(const OGRLinearRing& ring) {
    const int count = ring.getNumPoints();
    if (count < 4) return false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(ring.getX(i)) || !std::isfinite(ring.getY(i))) return false;
    }
    return ring.getX(0) == ring.getX(count - 1) && ring.getY(0) == ring.getY(count - 1);
}

bool PlainPolygon(const OGRGeometry& geometry) {
    // CopyRing carries X and Y alone, so Z and M are ruled out here. An empty polygon has no
    // exterior ring, which the code behind this test dereferences.
    if (wkbFlatten(geometry.getGeometryType()) != wkbPolygon || geometry.Is3D() ||
        geometry.IsMeasured() || geometry.IsEmpty()) {
        return false;
    }
    for (const OGRLinearRing* ring : *geometry.toPolygon()) {
        if (!PlainRing(*ring)) return false;
    }
    return true;
}

void CopyRing(const OGRLinearRing& ring, std::vector<double>& buffer) {
    const int count = ring.getNumPoints();
    // Laid out as x0, y0, x1, y1, so 4 vertices take 8 doubles. Resizing a reused buffer keeps its
    // memory.
    buffer.resize(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        buffer[2 * static_cast<std::size_t>(i)] = ring.getX(i);
        buffer[2 * static_cast<std::size_t>(i) + 1] = ring.getY(i);
    }
}

GEOSGeometry* ToGeosRing(GEOSContextHandle_t context, const OGRLinearRing& ring,
                         std::vector<double>& buffer) {
    const int count = ring.getNumPoints();
    CopyRing(ring, buffer);
    // The sequence copies the numbers, so the next ring can reuse the buffer; the two zeros say
    // that there is no Z and no M.
    GEOSCoordSequence* sequence =
        GEOSCoordSeq_copyFromBuffer_r(context, buffer.data(), static_cast<unsigned>(count), 0, 0);
    return sequence ? GEOSGeom_createLinearRing_r(context, sequence) : nullptr;
}

// Null when GEOS refuses a ring; the caller then asks OGR.
GEOSGeometry* ToGeosPolygon(GEOSContextHandle_t context, const OGRPolygon& polygon) {
    thread_local std::vector<double> buffer;
    GeosGeometry shell{context, ToGeosRing(context, *polygon.getExteriorRing(), buffer)};
    if (!shell.geometry) return nullptr;
    std::vector<GEOSGeometry*> holes;
    // The shell frees itself through GeosGeometry, but the holes are bare pointers and need this
    // when a later ring fails.
    const auto release = [&] {
        for (GEOSGeometry* hole : holes) GEOSGeom_destroy_r(context, hole);
    };
    for (int i = 0; i < polygon.getNumInteriorRings(); ++i) {
        GEOSGeometry* hole = ToGeosRing(context, *polygon.getInteriorRing(i), buffer);
        if (!hole) {
            release();
            return nullptr;
        }
        holes.push_back(hole);
    }
    // Takes the rings, also when it fails.
    GEOSGeometry* made = GEOSGeom_createPolygon_r(context, shell.geometry, holes.data(),
                                                  static_cast<unsigned>(holes.size()));
    // The shell now belongs to the call above, and its destructor must not free it again.
    shell.geometry = nullptr;
    return made;
}

}  // namespace

bool IsValidQuietly(const OGRGeometry& geometry) {
    if (PlainPolygon(geometry)) {
        const OGRPolygon& plain = *geometry.toPolygon();
        if (plain.getNumInteriorRings() == 0) {
            thread_local std::vector<double> shell;
            CopyRing(*plain.getExteriorRing(), shell);
            // False means "not certain", not "invalid", so GEOS decides then.
            if (CertainlySimpleRing(shell)) return true;
        }
        thread_local ThreadContext context;
        GeosGeometry polygon{context.handle(),
                             ToGeosPolygon(context.handle(), *geometry.toPolygon())};
        // GEOSisValid_r returns 2 when it fails, and comparing with 1 counts that as not valid.
        if (polygon.geometry) return GEOSisValid_r(context.handle(), polygon.geometry) == 1;
    }
    // Reached when the polygon is not plain or GEOS could not build it. The push needs its pop, or
    // the thread would stay silent for later errors.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool valid = geometry.IsValid();
    CPLPopErrorHandler();
    return valid;
}

}  // namespace tarvik::check
