#pragma once

// The real seams of Import and Add: the catalog dialog, and the GDAL-backed
// catalog with a progress dialog for long reads.

#include "import/commands/extent_commands.h"

class QWidget;

namespace tarvik::import {

class DialogCatalogPicker : public CatalogPicker {
  public:
    // `lastFolder` is where the dialog starts (the home folder when empty)
    // and receives the folder it was left in; `lastPickFolder` is offered
    // among its places and receives the folder of what was picked.
    DialogCatalogPicker(QWidget* owner, QString& lastFolder, QString& lastPickFolder);
    std::optional<QString> DoModalOpen() override;

  private:
    QWidget* owner_;
    QString& lastFolder_;
    QString& lastPickFolder_;
};

class CatalogDatasetReader : public DatasetReader {
  public:
    explicit CatalogDatasetReader(QWidget* owner);
    catalog::Pick Identify(const QString& catalogPath) override;
    std::optional<catalog::DatasetExtent> ReadExtent(
        const QString& catalogPath, const std::optional<CoordinateSystem>& planIn) override;
    bool SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) override;

  private:
    QWidget* owner_;
};

}  // namespace tarvik::import
