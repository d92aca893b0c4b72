/*
 * Turns a catalog target's layers into a list of those with a geometry field, each with its label
 * and coordinate system, and ends the read when GDAL failed on the way. The error capture is
 * cleared for each layer and checked after each step, so that a failure is told under the right
 * label. The last two functions work on the systems found: one picks a system to plan in, the
 * other tells whether a layer must be transformed into it.
 */
#include "import/catalog/spatial_members.h"

#include "import/catalog/spatial_reference.h"
#include "import/failure/catalog_failure.h"

namespace tarvik::catalog {
namespace {

// A single layer, or the one layer of a file, keeps the source's name in
// messages; a member of a union is named by itself.
QString LayerLabel(const CatalogTarget& target, const QString& source, OGRLayer& layer) {
    if (target.scope == CatalogTarget::Scope::Layer || target.layers.size() == 1) return source;
    return QStringLiteral("%1 in %2").arg(LayerName(layer), source);
}

}  // namespace

void CheckSystemRead(const GdalErrorCapture& capture, const QString& label) {
    if (const QString refusal = capture.projRefusal(); !refusal.isEmpty())
        RaiseCannotRead(label, refusal);
}

void CheckLayer(const GdalErrorCapture& capture, const QString& label) {
    // Goes first, so that a refused PROJ file is the reason told even when GDAL failed as well.
    CheckSystemRead(capture, label);
    if (capture.failed()) RaiseCannotRead(label, capture.message());
}

std::vector<MemberLayer> SpatialMembers(const CatalogTarget& target, const QString& source,
                                        GdalErrorCapture& capture) {
    std::vector<MemberLayer> members;
    for (OGRLayer* layer : target.layers) {
        const QString label = LayerLabel(target, source, *layer);
        capture.forget();
        const OGRFeatureDefn* definition = layer->GetLayerDefn();
        // Must come before the skip below, or a layer whose definition failed would pass for one
        // without geometry.
        CheckLayer(capture, label);
        if (definition == nullptr || definition->GetGeomFieldCount() == 0) continue;
        const OGRSpatialReference* reference = LayerSpatialReference(*target.dataset, *layer);
        CheckLayer(capture, label);
        // Both pointers are borrowed, so the target and the current SourcesOpenedOnce must outlive
        // the list. The reference may be null.
        members.push_back({layer, label, reference});
    }
    return members;
}

const OGRSpatialReference* FirstReference(const std::vector<MemberLayer>& members) {
    for (const MemberLayer& member : members) {
        if (member.reference != nullptr && !member.reference->IsEmpty()) return member.reference;
    }
    return nullptr;
}

bool NeedsReprojection(const OGRSpatialReference* reference, const OGRSpatialReference* planned) {
    // A layer without a system has nothing to be transformed from and is left as it is.
    return planned != nullptr && reference != nullptr && !reference->IsEmpty() &&
           !SameSpatialReference(*reference, *planned);
}

}  // namespace tarvik::catalog
