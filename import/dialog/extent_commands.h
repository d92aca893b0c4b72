#pragma once

// The Import and Add buttons: pick one item in the catalog dialog, then
// replace (Import) or widen (Add) the extent in the four extent boxes with
// the item's extent. The dialog and the reading of data sit behind two
// small interfaces, so that the sequences can run against fakes.

#include <QString>
#include <optional>

#include "analysis/analysis_state.h"
#include "analysis/controls.h"
#include "analysis/coordinate_system.h"
#include "import/catalog/catalog.h"

namespace tarvik::import {

class CatalogPicker {
  public:
    virtual ~CatalogPicker() = default;
    // The modal catalog dialog: nothing when cancelled or closed, else the
    // catalog path of the one item picked.
    virtual std::optional<QString> DoModalOpen() = 0;
};

class DatasetReader {
  public:
    virtual ~DatasetReader() = default;
    virtual catalog::Pick Identify(const QString& catalogPath) = 0;
    // The item's extent and coordinate system, or nothing when the user
    // cancelled a long read.
    virtual std::optional<catalog::DatasetExtent> ReadExtent(const QString& catalogPath) = 0;
    // Whether two systems are one, as GDAL judges it.
    virtual bool SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) = 0;
};

// Failures of the reader and of number conversion propagate unchanged;
// whatever was written before them stays written. Import replaces `system`
// with the dataset's; Add asks before it merges a second system in.
void cmdImport_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                     CatalogPicker& picker, DatasetReader& reader);
void ImportEnvelope(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                    DatasetReader& reader, const QString& picked);

void cmdAdd_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                  CatalogPicker& picker, DatasetReader& reader);
void AddEnvelope(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                 DatasetReader& reader, const QString& picked);

}  // namespace tarvik::import
