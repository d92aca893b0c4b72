#pragma once

// GDAL's spatial references as the window's coordinate systems.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "analysis/coordinate_system.h"

namespace tarvik::catalog {

// The layer's system as GDAL gives it. Within a SourcesOpenedOnce
// (sources_opened_once.h), a shapefile's .prj is read by GDAL once per
// distinct text in the process, and the answer copied for every other
// shapefile of the same text; the copy lives as long as the
// SourcesOpenedOnce.
const OGRSpatialReference* LayerSpatialReference(GDALDataset& dataset, OGRLayer& layer);

// Whether the datum is named as one nobody defined ("D_unknown").
bool HasUnknownDatum(const OGRSpatialReference& reference);

// The reference's name; for one of an unknown datum what it does say, "UTM
// zone 18N on an unknown datum (ellipsoid WGS84)", never the name of a
// system with a datum.
QString SpatialReferenceName(const OGRSpatialReference& reference);

// Nothing for a null or empty reference. The authority is the reference's
// own or the EPSG code GDAL identifies it with; the key is its WKT.
std::optional<CoordinateSystem> DescribeSpatialReference(const OGRSpatialReference* reference);

// The reference a CoordinateSystem's key was made from; nothing for a key
// GDAL cannot read.
std::optional<OGRSpatialReference> SpatialReferenceFromKey(const QString& key);

// A system's key written out as GDAL's own tools describe a dataset's
// system: WKT2 (2019) on indented lines as gdalinfo -json gives it, and
// PROJJSON.
struct SystemDefinitionTexts {
    QString wkt2;
    QByteArray projJson;
};
std::optional<SystemDefinitionTexts> ExportSystemDefinition(const QString& key);

// GDAL's equivalence, whatever axis order each dataset uses.
bool SameSpatialReference(const OGRSpatialReference& one, const OGRSpatialReference& other);

}  // namespace tarvik::catalog
