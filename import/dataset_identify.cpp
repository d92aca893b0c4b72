// Identify: what a picked catalog path is, without reading its data.

#include <QFileInfo>

#include "import/catalog.h"
#include "import/catalog_names.h"
#include "import/catalog_path.h"
#include "import/gdal_open.h"
#include "import/layer_file.h"

namespace tarvik::catalog {

Pick Identify(const QString& catalogPath) {
    Pick pick;
    pick.catalogText = catalogPath;
    const CatalogLocation location = SplitCatalogPath(catalogPath);
    const PathKind kind = KindOfPath(location.source);
    if (kind == PathKind::Missing || IsPlainFolder(location)) return pick;
    if (location.inner.isEmpty() && kind == PathKind::File &&
        IsLayerFileName(QFileInfo(location.source).fileName())) {
        pick.kind = PickKind::LayerFile;
        pick.layerText = LayerFileText(location.source);
        return pick;
    }
    // A file a driver claims is data even when it turns out broken: reading
    // it then tells the user what GDAL found wrong.
    if (GdalRecognizes(location.source)) pick.kind = PickKind::Dataset;
    return pick;
}

}  // namespace tarvik::catalog
