/*
 * Opens the data source of a split catalog path and settles which of its layers the path stands
 * for: those of the whole source, those of a feature dataset, or a single one. OpenCatalogTarget
 * tries the item as a feature dataset first and only then as a layer name. The layers are raw
 * pointers owned by the dataset, so the target's dataset must be kept for as long as they are
 * used.
 */
#include "import/catalog/catalog_target.h"

#include <QFileInfo>
#include <algorithm>
#include <string>

#include "import/catalog/catalog_names.h"
#include "import/catalog/gdal_open.h"
#include "import/failure/catalog_failure.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Raster drivers probe a folder for a dozen sidecar names, and vector
// drivers have no business with a .tif: open only what the name calls for.
unsigned int KindsToOpen(const QString& source) {
    // Settled before the switch, since KindOfFileName judges files only.
    if (KindOfPath(source) == PathKind::Folder) return GDAL_OF_VECTOR;  // a file geodatabase
    switch (KindOfFileName(QFileInfo(source).fileName())) {
        case EntryKind::Layer:
            return GDAL_OF_VECTOR;
        case EntryKind::Raster:
            return GDAL_OF_RASTER;
        // The name does not settle it, as for a container, so both kinds of driver may try.
        default:
            return GDAL_OF_VECTOR | GDAL_OF_RASTER;
    }
}

[[noreturn]] void RaiseNoItem(const QString& source, const QString& what, const QString& name) {
    RaiseCannotRead(source, QStringLiteral("it holds no %1 named \"%2\"").arg(what, name));
}

// A member table that GDAL fails to open is a damaged layer, not a missing one.
OGRLayer* LayerNamed(GDALDataset& dataset, const QString& source, const QString& name,
                     const GdalErrorCapture& capture) {
    OGRLayer* layer = dataset.GetLayerByName(name.toUtf8().constData());
    if (layer == nullptr && capture.failed())
        RaiseCannotRead(u"%1 in %2"_s.arg(name, source), capture.message());
    if (layer == nullptr) RaiseNoItem(source, u"layer"_s, name);
    return layer;
}

// A file geodatabase's feature datasets are the groups below its root.
std::shared_ptr<GDALGroup> FeatureDatasetGroup(const GDALDataset& dataset,
                                               const std::string& name) {
    const std::shared_ptr<GDALGroup> root = dataset.GetRootGroup();
    // A source without groups and an unknown name both give null, which sends the caller on to a
    // plain layer lookup.
    if (!root || !Contains(root->GetGroupNames(), name)) return nullptr;
    return root->OpenGroup(name);
}

}  // namespace

CatalogTarget OpenCatalogTarget(const SourceItem& parts, GdalErrorCapture& capture) {
    CatalogTarget target;
    const QString& source = parts.source;
    const QString& item = parts.item;
    if (item.isEmpty()) {
        target.dataset = OpenSharedSource(source, KindsToOpen(source), capture);
        target.name = QFileInfo(source).fileName();
        for (OGRLayer* layer : target.dataset->GetLayers()) target.layers.push_back(layer);
        return target;
    }
    // An item inside a source is a feature dataset or a layer, so raster drivers are left out.
    target.dataset = OpenSharedSource(source, GDAL_OF_VECTOR, capture);
    GDALDataset& dataset = *target.dataset;

    // "Transport" or "Transport/roads" in a file geodatabase; anything else
    // is a layer name, slashes and all.
    const qsizetype slash = item.indexOf(u'/');
    // "Transport/roads" has its slash at 9 and gives "Transport"; "parcels" has none (-1) and is
    // tried whole.
    const QString groupName = slash < 0 ? item : item.left(slash);
    if (const auto group = FeatureDatasetGroup(dataset, groupName.toStdString())) {
        const std::vector<std::string> names = group->GetVectorLayerNames();
        if (slash < 0) {
            target.scope = CatalogTarget::Scope::FeatureDataset;
            target.name = groupName;
            // One member that fails to open raises, so a feature dataset never comes back with
            // part of its layers.
            for (const std::string& name : names)
                target.layers.push_back(
                    LayerNamed(dataset, source, QString::fromStdString(name), capture));
            return target;
        }
        const QString layerName = item.mid(slash + 1);
        // GetLayerByName searches the whole dataset, so without this test "Transport/rivers" would
        // find a rivers layer lying outside Transport.
        if (!Contains(names, layerName.toStdString())) RaiseNoItem(source, u"layer"_s, item);
        target.scope = CatalogTarget::Scope::Layer;
        target.name = layerName;
        target.layers.push_back(LayerNamed(dataset, source, layerName, capture));
        return target;
    }
    target.scope = CatalogTarget::Scope::Layer;
    target.name = item;
    target.layers.push_back(LayerNamed(dataset, source, item, capture));
    return target;
}

// Keeps the layers' order and drops those without a geometry field; a source of plain tables gives
// an empty list.
std::vector<OGRLayer*> SpatialLayers(const std::vector<OGRLayer*>& layers) {
    std::vector<OGRLayer*> spatial;
    std::copy_if(layers.begin(), layers.end(), std::back_inserter(spatial),
                 [](OGRLayer* layer) { return layer->GetLayerDefn()->GetGeomFieldCount() > 0; });
    return spatial;
}

// GDAL's layer names are UTF-8, as LayerNamed also assumes when it looks one up.
QString LayerName(OGRLayer& layer) { return QString::fromUtf8(layer.GetName()); }

}  // namespace tarvik::catalog
