/*
 * Checks a feature against the grid, reprojected first when a transformation is given, and clones
 * that transformation once per thread.
 */
#include "import/check_read/feature_checking.h"

#include "import/failure/catalog_failure.h"

namespace tarvik::catalog {

void CheckOne(const OGRGeometry& read, OGRCoordinateTransformation* transformation,
              const OGRGeometryFactory::TransformWithOptionsCache& cache,
              const check::CheckGrid& grid, const QString& label, GIntBig fid,
              check::CheckTally& tally) {
    std::unique_ptr<OGRGeometry> transformed;
    if (transformation) {
        // The result is a new geometry owned here; `read` stays unchanged.
        transformed.reset(
            OGRGeometryFactory::transformWithOptions(&read, transformation, nullptr, cache));
        if (!transformed) {
            RaiseCannotRead(label, QStringLiteral("feature %1 has a vertex with no place in the "
                                                  "analysis's coordinate system")
                                       .arg(fid));
        }
    }
    const OGRGeometry& geometry = transformed ? *transformed : read;
    check::FeatureCheck result = check::CheckFeature(geometry, grid, false);
    // The first pass leaves the vertices out, so only a feature the tally would keep pays for a
    // second pass that collects them.
    if (tally.wouldKeep(result)) result = check::CheckFeature(geometry, grid, true);
    tally.add(label, fid, std::move(result));
}

std::vector<Transformation> Copies(const OGRCoordinateTransformation* prototype, unsigned threads,
                                   const QString& label) {
    std::vector<Transformation> copies;
    for (unsigned i = 0; i < threads; ++i) {
        // A null prototype still gives `threads` entries, each null, which CheckOne takes as no
        // reprojection.
        copies.emplace_back(prototype ? prototype->Clone() : nullptr,
                            &OGRCoordinateTransformation::DestroyCT);
        // A failed clone must stop here: CheckOne would take its null for no reprojection and
        // check the feature in the dataset's own system.
        if (prototype && !copies.back())
            RaiseCannotRead(label, QStringLiteral("GDAL could not copy the transformation"));
    }
    return copies;
}

}  // namespace tarvik::catalog
