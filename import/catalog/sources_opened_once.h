#pragma once

// One piece of work that opens each source once. While a SourcesOpenedOnce
// lives on a thread, what the catalog learns there of a source is taken once
// and handed to every later step of that work: the checks that it may be
// read, whether a driver recognises it, the GDAL dataset opened on it and
// its shapefile records. An inventory row lists a container, describes its
// layer and reads the layer's extent from one open.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "import/catalog/source_access.h"
#include "import/shapefile/shapefile_records.h"

namespace tarvik::catalog {

class SourcesOpenedOnce {
  public:
    SourcesOpenedOnce();
    ~SourcesOpenedOnce();
    SourcesOpenedOnce(const SourcesOpenedOnce&) = delete;
    SourcesOpenedOnce& operator=(const SourcesOpenedOnce&) = delete;

    // The innermost on this thread, or null.
    static SourcesOpenedOnce* current();

    // Checks passed are not asked again; a check that failed is, since it
    // raised.
    bool passed(const QString& source, Companions companions) const;
    void pass(const QString& source, Companions companions);

    std::optional<bool> recognized(const QString& source) const;
    void recognize(const QString& source, bool recognized);

    // A dataset opened on `source` for at least `kinds` (GDAL_OF_VECTOR,
    // GDAL_OF_RASTER), or null.
    std::shared_ptr<GDALDataset> dataset(const QString& source, unsigned int kinds) const;
    void keep(const QString& source, unsigned int kinds, std::shared_ptr<GDALDataset> dataset);

    // A layer's system as LayerSpatialReference gave it, kept until the
    // work ends; null when none was kept for the layer.
    const OGRSpatialReference* reference(const OGRLayer* layer) const;
    const OGRSpatialReference* keep(const OGRLayer* layer,
                                    std::unique_ptr<OGRSpatialReference> reference);

  private:
    struct Check {
        QString source;
        Companions companions;
    };
    struct Recognition {
        QString source;
        bool recognized;
    };
    struct Opened {
        QString source;
        unsigned int kinds;
        std::shared_ptr<GDALDataset> dataset;
    };
    std::vector<Check> passed_;
    std::vector<Recognition> recognized_;
    std::vector<Opened> opened_;
    struct LayerReference {
        const OGRLayer* layer;
        std::unique_ptr<OGRSpatialReference> reference;
    };
    std::vector<LayerReference> references_;
    ShapefileRecordsKept records_;
    SourcesOpenedOnce* outer_;
};

}  // namespace tarvik::catalog
