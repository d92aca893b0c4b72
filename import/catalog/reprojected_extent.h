#pragma once

// Extents in another coordinate system than the data's own: every stored
// vertex transformed, which is the extent of what ogr2ogr -t_srs writes (a
// box's transformed corners overshoot or miss the data).

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "import/catalog/layer_extent.h"
#include "import/catalog/progress_pacer.h"
#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {

// The systems of one transformation and how messages name them.
struct Reprojection {
    const OGRSpatialReference& source;
    const OGRSpatialReference& target;
    QString label;  // names the data in messages
};

// The extent of the layer's vertices in the target system, and the Z and M
// ranges of the transformed geometries. The geometries are read in order
// and transformed as ogr2ogr transforms them (a line across the antimeridian
// into longitudes is cut there), in batches on all cores. A vertex the
// transformation cannot place raises "Cannot reproject <label> from <source>
// into <target>: feature N ...", as does a transformation GDAL cannot set
// up; nothing partial is returned.
LayerExtent ReadReprojectedLayerExtent(OGRLayer& layer, const Reprojection& reprojection,
                                       ProgressPacer& pacer, GdalErrorCapture& capture);

// A raster's footprint box in the target system, its edges densified as
// gdalwarp bounds its output (21 points per edge). Raises as above.
OGREnvelope ReprojectedFootprint(const OGREnvelope& footprint, const Reprojection& reprojection);

}  // namespace tarvik::catalog
