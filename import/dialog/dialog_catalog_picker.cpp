#include "import/dialog/dialog_catalog_picker.h"

#include <QDir>

#include "import/dialog/catalog_dialog.h"
#include "import/dialog/extent_progress.h"
#include "import/dialog/extent_read_job.h"

namespace tarvik::import {

DialogCatalogPicker::DialogCatalogPicker(QWidget* owner, QString& lastFolder)
    : owner_(owner), lastFolder_(lastFolder) {}

std::optional<QString> DialogCatalogPicker::DoModalOpen() {
    CatalogDialog dialog(owner_, lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    lastFolder_ = dialog.folder();
    return accepted ? dialog.picked() : std::nullopt;
}

CatalogDatasetReader::CatalogDatasetReader(QWidget* owner) : owner_(owner) {}

catalog::Pick CatalogDatasetReader::Identify(const QString& catalogPath) {
    return catalog::Identify(catalogPath);
}

std::optional<catalog::DatasetExtent> CatalogDatasetReader::ReadExtent(const QString& catalogPath) {
    ExtentProgress progress(owner_, catalogPath.section(u'/', -1));
    ExtentReadJob job([path = catalogPath](const catalog::Progress& report) {
        return catalog::ReadDatasetExtent(path, report);
    });
    return progress.waitFor(job);
}

bool CatalogDatasetReader::SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) {
    return catalog::SameCoordinateSystem(one.key, other.key);
}

}  // namespace tarvik::import
