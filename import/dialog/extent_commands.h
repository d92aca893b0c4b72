#pragma once

// The Import and Add buttons: pick one item in the catalog dialog, then
// replace (Import) or widen (Add) the extent in the four extent boxes with
// the item's extent. The dialog and the reading of data sit behind two
// small interfaces, so that the sequences can run against fakes.

#include <QString>
#include <optional>

#include "analysis/analysis_state.h"
#include "analysis/controls.h"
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
    // The item's extent, or nothing when the user cancelled a long read.
    virtual std::optional<catalog::Extent> ReadExtent(const QString& catalogPath) = 0;
};

// Failures of the reader and of number conversion propagate unchanged;
// whatever was written before them stays written.
void cmdImport_Click(AnalysisState& state, Controls& controls, CatalogPicker& picker,
                     DatasetReader& reader);
void ImportEnvelope(AnalysisState& state, Controls& controls, DatasetReader& reader,
                    const QString& picked);

void cmdAdd_Click(AnalysisState& state, Controls& controls, CatalogPicker& picker,
                  DatasetReader& reader);
void AddEnvelope(AnalysisState& state, Controls& controls, DatasetReader& reader,
                 const QString& picked);

}  // namespace tarvik::import
