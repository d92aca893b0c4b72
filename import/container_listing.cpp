// ListContainer and IsBrowsable: the items inside a container.

#include <QFileInfo>
#include <algorithm>
#include <string>

#include "analysis/failure.h"
#include "import/catalog.h"
#include "import/catalog_names.h"
#include "import/catalog_path.h"
#include "import/catalog_target.h"
#include "import/gdal_error_capture.h"
#include "import/gdal_open.h"

namespace tarvik::catalog {
namespace {

// Adds one group of items below `parent` and sorts that group alone, so a caller that appends
// feature datasets and then layers keeps them in that order.
void Append(std::vector<Entry>& entries, const QString& parent,
            const std::vector<std::string>& names, EntryKind kind) {
    // Kept as an index because push_back may move the vector's storage and invalidate an iterator.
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

// A plain folder is listed from the file system; anything else is opened through GDAL. The entries
// own copies of their texts, so they outlive the dataset that closes on return.
std::vector<Entry> ListContainer(const QString& catalogPath) {
    const CatalogLocation location = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(location)) return ListFolder(location.source);
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(location, capture);
    // Trailing slashes go so that child paths get exactly one: "/d/city.gdb//" becomes
    // "/d/city.gdb" and its child "/d/city.gdb/roads". A lone "/" is kept.
    QString parent = catalogPath;
    while (parent.size() > 1 && parent.endsWith(u'/')) parent.chop(1);

    std::vector<Entry> entries;
    switch (target.scope) {
        case CatalogTarget::Scope::Source:
            // Drivers that model groups return a root group. Its layer names cover the layers
            // directly at the top, so those inside a feature dataset appear when that dataset is
            // listed. Other drivers return null and give one flat list.
            if (const auto root = target.dataset->GetRootGroup()) {
                Append(entries, parent, root->GetGroupNames(), EntryKind::FeatureDataset);
                Append(entries, parent, root->GetVectorLayerNames(), EntryKind::Layer);
            } else {
                Append(entries, parent, LayerNames(*target.dataset), EntryKind::Layer);
            }
            break;
        case CatalogTarget::Scope::FeatureDataset: {
            // These are the layers OpenCatalogTarget picked for this feature dataset, not all
            // those of the source.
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

// Runs from cheap to costly: the file system and the name settle a path without an inner part, and
// a dataset is opened only to look up a single inner name.
bool IsBrowsable(const QString& catalogPath) {
    const CatalogLocation location = SplitCatalogPath(catalogPath);
    const PathKind kind = KindOfPath(location.source);
    if (kind == PathKind::Missing) return false;
    if (location.inner.isEmpty()) {
        if (kind == PathKind::Folder) return true;  // a plain folder or a file geodatabase
        // A file is judged by its name alone, so a broken one can still count as browsable here.
        return KindOfFileName(QFileInfo(location.source).fileName()) == EntryKind::Container;
    }
    // Only a file geodatabase's feature datasets can be opened inside one.
    if (kind != PathKind::Folder || location.inner.contains(u'/')) return false;
    GdalErrorCapture capture;
    GDALDatasetUniquePtr dataset;
    try {
        dataset = OpenSource(location.source, GDAL_OF_VECTOR, capture);
    } catch (const Failure&) {
        return false;  // the user learns what is wrong when picking it
    }
    const auto root = dataset->GetRootGroup();
    if (!root) return false;
    // Group names are feature datasets. The inner name must equal one exactly, including case; a
    // layer at the top level is not among them and so is not browsable.
    const std::vector<std::string> groups = root->GetGroupNames();
    return std::find(groups.begin(), groups.end(), location.inner.toStdString()) != groups.end();
}

}  // namespace tarvik::catalog
