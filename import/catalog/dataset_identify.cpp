// Identify: what a picked catalog path is, without reading its data.

#include <QFileInfo>

#include "import/catalog/catalog.h"
#include "import/catalog/catalog_names.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/layer_file.h"
#include "import/catalog/postgis_catalog.h"
#include "import/catalog/source_access.h"
#include "import/postgis/database.h"

namespace tarvik::catalog {

Pick Identify(const QString& catalogPath) {
    if (IsDatabasePath(catalogPath)) return IdentifyDatabasePath(catalogPath);
    Pick pick;
    pick.catalogText = catalogPath;
    const SourceItem parts = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(parts)) return pick;
    const bool layerFileName =
        parts.item.isEmpty() && IsLayerFileName(QFileInfo(parts.source).fileName());
    // Gone since it was listed, unreadable or a FIFO: the user learns which.
    RequireReadableSource(parts.source,
                          layerFileName ? Companions::NotOpened : Companions::Checked);
    if (layerFileName && KindOfPath(parts.source) == PathKind::File) {
        pick.kind = PickKind::LayerFile;
        pick.layerText = LayerFileText(parts.source);
        return pick;
    }
    // A file a driver claims is data even when it turns out broken: reading
    // it then tells the user what GDAL found wrong.
    if (GdalRecognizes(parts.source)) pick.kind = PickKind::Dataset;
    return pick;
}

}  // namespace tarvik::catalog
