#pragma once

// The spatial layers a catalog target names, as every reader of their
// features takes them, and the checks that end a read when GDAL failed at
// one.

#include <ogrsf_frmts.h>

#include <QString>
#include <vector>

#include "import/catalog/catalog_target.h"
#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {

struct MemberLayer {
    OGRLayer* layer;
    QString label;  // names the layer in messages
    const OGRSpatialReference* reference;
};

// A union must not lose a layer quietly: whatever GDAL failed at while a
// layer was looked at ends the read, as does a coordinate system read
// without the file it names.
void CheckSystemRead(const GdalErrorCapture& capture, const QString& label);
void CheckLayer(const GdalErrorCapture& capture, const QString& label);

// The layers with a geometry field, their definitions and systems read.
std::vector<MemberLayer> SpatialMembers(const CatalogTarget& target, const QString& source,
                                        GdalErrorCapture& capture);

// The system a union is planned in when none is given: the first layer's
// that has one.
const OGRSpatialReference* FirstReference(const std::vector<MemberLayer>& members);

bool NeedsReprojection(const OGRSpatialReference* reference, const OGRSpatialReference* planned);

}  // namespace tarvik::catalog
