#pragma once

// A catalog path opened with GDAL: the dataset, and which of its layers the
// path names.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QString>
#include <memory>
#include <vector>

#include "import/catalog/catalog_path.h"
#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {

struct CatalogTarget {
    enum class Scope {
        Source,          // the whole file or file geodatabase
        FeatureDataset,  // a feature dataset of a file geodatabase
        Layer,           // one layer
    };
    // Shared with later steps of the same work (sources_opened_once.h).
    std::shared_ptr<GDALDataset> dataset;
    Scope scope = Scope::Source;
    QString name;                   // the layer's or feature dataset's name, or the file name
    std::vector<OGRLayer*> layers;  // the layers in scope, owned by the dataset
};

// Raises "Cannot read" when the source cannot be opened or holds no item of
// that name.
CatalogTarget OpenCatalogTarget(const SourceItem& parts, GdalErrorCapture& capture);

// The layers that have a geometry field.
std::vector<OGRLayer*> SpatialLayers(const std::vector<OGRLayer*>& layers);

QString LayerName(OGRLayer& layer);

}  // namespace tarvik::catalog
