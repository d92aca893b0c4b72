// ListContainer and IsBrowsable: the items inside a container.

#include <QFileInfo>
#include <algorithm>
#include <string>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/gdal_error_capture.h"
#include "import/catalog/gdal_open.h"

namespace tarvik::catalog {
namespace {

void Append(std::vector<Entry>& entries, const QString& parent,
            const std::vector<std::string>& names, EntryKind kind) {
    const auto first = entries.size();
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        entries.push_back({text, parent + u'/' + text, kind});
    }
    SortByName(entries.begin() + first, entries.end());
}

std::vector<std::string> LayerNames(GDALDataset& dataset) {
    std::vector<std::string> names;
    for (OGRLayer* layer : dataset.GetLayers()) names.emplace_back(layer->GetName());
    return names;
}

}  // namespace

std::vector<Entry> ListContainer(const QString& catalogPath) {
    const SourceItem parts = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(parts)) return ListFolder(parts.source);
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    QString parent = catalogPath;
    while (parent.size() > 1 && parent.endsWith(u'/')) parent.chop(1);

    std::vector<Entry> entries;
    switch (target.scope) {
        case CatalogTarget::Scope::Source:
            if (const auto root = target.dataset->GetRootGroup()) {
                Append(entries, parent, root->GetGroupNames(), EntryKind::FeatureDataset);
                Append(entries, parent, root->GetVectorLayerNames(), EntryKind::Layer);
            } else {
                Append(entries, parent, LayerNames(*target.dataset), EntryKind::Layer);
            }
            break;
        case CatalogTarget::Scope::FeatureDataset: {
            std::vector<std::string> names;
            for (OGRLayer* layer : target.layers) names.emplace_back(layer->GetName());
            Append(entries, parent, names, EntryKind::Layer);
            break;
        }
        case CatalogTarget::Scope::Layer:
            break;  // a layer holds no items
    }
    return entries;
}

bool IsBrowsable(const QString& catalogPath) {
    const SourceItem parts = SplitCatalogPath(catalogPath);
    const PathKind kind = KindOfPath(parts.source);
    if (kind == PathKind::Missing) return false;
    if (parts.item.isEmpty()) {
        if (kind == PathKind::Folder) return true;  // a plain folder or a file geodatabase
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
    return std::find(groups.begin(), groups.end(), parts.item.toStdString()) != groups.end();
}

}  // namespace tarvik::catalog
