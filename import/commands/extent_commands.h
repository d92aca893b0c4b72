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
    // The item's extent in `planIn` (its own system when nothing), or nothing
    // when the user cancelled a long read.
    virtual std::optional<catalog::DatasetExtent> ReadExtent(
        const QString& catalogPath, const std::optional<CoordinateSystem>& planIn) = 0;
    // Whether two systems are one, as GDAL judges it.
    virtual bool SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) = 0;
};

class SystemPicker {
  public:
    virtual ~SystemPicker() = default;
    // The modal dialog that picks a coordinate system, starting at `current`;
    // nothing when cancelled.
    virtual std::optional<CoordinateSystem> PickSystem(
        const std::optional<CoordinateSystem>& current) = 0;
};

// Failures of the reader and of number conversion propagate unchanged;
// whatever was written before them stays written. Import starts the extent
// in the dataset's system, or in the one the user chose; Add reads into the
// extent's system. Data in another system are read vertex by vertex into it
// and merged only after the user's Reproject.
void cmdImport_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                     CatalogPicker& picker, DatasetReader& reader);
void ImportEnvelope(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                    DatasetReader& reader, const QString& picked);

void cmdAdd_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                  CatalogPicker& picker, DatasetReader& reader);
void AddEnvelope(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                 DatasetReader& reader, const QString& picked);

// The System... button: the extent is planned in the picked system from now
// on. An extent read from data is read again in it, after the user's
// Reproject; a typed one is taken as in it.
void cmdCoordinateSystem_Click(ExtentCoordinateSystem& system, Controls& controls,
                               SystemPicker& picker, DatasetReader& reader);

}  // namespace tarvik::import
