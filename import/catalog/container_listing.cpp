// ListContainer and IsBrowsable: the items inside a container.

#include <QFileInfo>
#include <algorithm>
#include <string>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/geometry_item_type.h"
#include "import/catalog/postgis_catalog.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/postgis/database.h"

namespace tarvik::catalog {
namespace {

// From the layer's definition alone: GDAL reads no feature for it.
ItemType LayerType(OGRLayer* layer) {
    // AppendLayersNamed passes null when the dataset has no layer of a name its root group gave;
    // the item is then still listed, under the general type.
    if (layer == nullptr) return ItemType::FeatureClass;
    if (layer->GetLayerDefn()->GetGeomFieldCount() == 0) return ItemType::Table;
    return GeometryItemType(layer->GetGeomType());
}

// An item's path is its parent's path, a slash and its name, so `parent` must come without a
// trailing slash. The fifth value is true for feature datasets alone, as ListContainer finds
// nothing inside a layer.
Entry Item(const QString& parent, const QString& name, EntryKind kind, ItemType type) {
    return {name,
            parent + u'/' + name,
            kind,
            type,
            kind == EntryKind::FeatureDataset,
            std::nullopt,
            FileTime()};
}

void AppendGroups(std::vector<Entry>& entries, const QString& parent,
                  const std::vector<std::string>& names) {
    // An index and not an iterator: push_back may move the entries, which would leave an iterator
    // dangling.
    const auto first = entries.size();
    for (const std::string& name : names) {
        entries.push_back(Item(parent, QString::fromStdString(name), EntryKind::FeatureDataset,
                               ItemType::FeatureDataset));
    }
    // Sorts just the part this call added, so that feature datasets stay ahead of the layers
    // appended after them.
    SortByName(entries.begin() + first, entries.end());
}

void AppendLayers(std::vector<Entry>& entries, const QString& parent,
                  const std::vector<OGRLayer*>& layers) {
    const auto first = entries.size();
    // The pointers must not be null here, since each one is dereferenced for its name.
    for (OGRLayer* layer : layers)
        entries.push_back(Item(parent, LayerName(*layer), EntryKind::Layer, LayerType(layer)));
    SortByName(entries.begin() + first, entries.end());
}

void AppendLayersNamed(std::vector<Entry>& entries, const QString& parent, GDALDataset& dataset,
                       const std::vector<std::string>& names) {
    const auto first = entries.size();
    for (const std::string& name : names) {
        // The layer is looked up for its type only. The name shown is the one the group gave, so a
        // failed lookup does not lose the entry.
        entries.push_back(Item(parent, QString::fromStdString(name), EntryKind::Layer,
                               LayerType(dataset.GetLayerByName(name.c_str()))));
    }
    SortByName(entries.begin() + first, entries.end());
}

}  // namespace

ItemType GeometryItemType(OGRwkbGeometryType geometryType) {
    // Drops the Z and M variants first, so that wkbPoint25D compares equal to wkbPoint.
    const OGRwkbGeometryType type = wkbFlatten(geometryType);
    if (type == wkbPoint || type == wkbMultiPoint) return ItemType::PointFeatureClass;
    // wkbMultiLineString passes the second test, being a subclass of wkbMultiCurve, just as
    // wkbMultiPolygon is one of wkbMultiSurface below.
    if (OGR_GT_IsCurve(type) || OGR_GT_IsSubClassOf(type, wkbMultiCurve))
        return ItemType::LineFeatureClass;
    if (OGR_GT_IsSurface(type) || OGR_GT_IsSubClassOf(type, wkbMultiSurface))
        return ItemType::PolygonFeatureClass;
    // Layers of mixed or undeclared geometry, such as wkbGeometryCollection and wkbUnknown, end
    // here.
    return ItemType::FeatureClass;
}

std::vector<Entry> ListContainer(const QString& catalogPath) {
    if (IsDatabasePath(catalogPath)) return ListDatabase(catalogPath);
    const SourceItem parts = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(parts)) return ListFolder(parts.source);
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    // Item adds its own slash, so trailing ones go: "/data/a.gpkg//" becomes "/data/a.gpkg" and a
    // child "/data/a.gpkg/roads". The size test in the loop keeps a lone "/" intact.
    QString parent = catalogPath;
    while (parent.size() > 1 && parent.endsWith(u'/')) parent.chop(1);

    std::vector<Entry> entries;
    switch (target.scope) {
        case CatalogTarget::Scope::Source:
            // With a root group the listing follows its structure: feature datasets first, then
            // the layers directly in the root. Layers inside a feature dataset show up when that
            // one is listed. Without a root group the layers in scope form one flat list.
            if (const auto root = target.dataset->GetRootGroup()) {
                AppendGroups(entries, parent, root->GetGroupNames());
                AppendLayersNamed(entries, parent, *target.dataset, root->GetVectorLayerNames());
            } else {
                AppendLayers(entries, parent, target.layers);
            }
            break;
        case CatalogTarget::Scope::FeatureDataset:
            AppendLayers(entries, parent, target.layers);
            break;
        case CatalogTarget::Scope::Layer:
            break;  // a layer holds no items
    }
    return entries;
}

bool IsBrowsable(const QString& catalogPath) {
    if (IsDatabasePath(catalogPath)) return IsBrowsableDatabasePath(catalogPath);
    const SourceItem parts = SplitCatalogPath(catalogPath);
    const PathKind kind = KindOfPath(parts.source);
    if (kind == PathKind::Missing) return false;
    if (parts.item.isEmpty()) {
        if (kind == PathKind::Folder) return true;  // a plain folder or a file geodatabase
        // Decided by the file's name alone; the file is not opened for it.
        return KindOfFileName(QFileInfo(parts.source).fileName()) == EntryKind::Container;
    }
    // Only a file geodatabase's feature datasets can be opened inside one.
    if (kind != PathKind::Folder || parts.item.contains(u'/')) return false;
    GdalErrorCapture capture;
    GDALDatasetUniquePtr dataset;
    try {
        dataset = OpenSource(parts.source, GDAL_OF_VECTOR, capture);
    } catch (const Failure&) {
        return false;  // the user learns what is wrong when picking it
    }
    const auto root = dataset->GetRootGroup();
    if (!root) return false;
    const std::vector<std::string> groups = root->GetGroupNames();
    // The comparison is exact, case included. A layer's name is not among the groups, so a layer
    // gives false.
    return std::find(groups.begin(), groups.end(), parts.item.toStdString()) != groups.end();
}

}  // namespace tarvik::catalog
