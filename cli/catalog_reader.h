#pragma once

// Import and Add's two seams for the command line: the "dialog" returns the
// path given on the command line, and the reader reads it on the calling
// thread, with no progress to show and nothing to cancel.

#include "import/commands/extent_commands.h"

namespace tarvik::cli {

class GivenPath final : public import::CatalogPicker {
  public:
    explicit GivenPath(QString catalogPath) : catalogPath_(std::move(catalogPath)) {}
    std::optional<QString> DoModalOpen() override { return catalogPath_; }

  private:
    QString catalogPath_;
};

class CatalogReader final : public import::DatasetReader {
  public:
    catalog::Pick Identify(const QString& catalogPath) override;
    std::optional<catalog::DatasetExtent> ReadExtent(
        const QString& catalogPath, const std::optional<CoordinateSystem>& planIn) override;
    bool SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) override;

    // What the last ReadExtent returned, in full: the window's boxes show
    // fewer digits.
    const std::optional<catalog::DatasetExtent>& lastRead() const { return lastRead_; }

  private:
    std::optional<catalog::DatasetExtent> lastRead_;
};

}  // namespace tarvik::cli
