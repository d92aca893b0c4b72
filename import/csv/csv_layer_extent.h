#pragma once

// A CSV layer's extent read from its file's text (csv_text_extent.h), once
// the layer GDAL opened is seen to be the one the text describes: the same
// fields in the same order, one geometry field of the kind the header's
// columns give. Inconsistent whenever GDAL might read the file another way,
// so that its own scan decides.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <functional>

#include "import/csv/csv_text_extent.h"

namespace tarvik::csv {

// `names`: the columns GDAL was told to take the geometry from.
CsvTextExtent ReadLayerCsvExtent(GDALDataset& dataset, OGRLayer& layer, const CsvColumnNames& names,
                                 const std::function<bool(double)>& share);

}  // namespace tarvik::csv
