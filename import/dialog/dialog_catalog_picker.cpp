/*
 * Connects the import commands to the user interface and the catalog. The picker runs the catalog
 * dialog and remembers its folders for the next time, while the reader identifies datasets
 * directly and reads extents in a job behind a progress dialog.
 */
#include "import/dialog/dialog_catalog_picker.h"

#include <QDir>

#include "analysis/display_text.h"
#include "base/file_name_bytes.h"
#include "import/commands/extent_read_job.h"
#include "import/dialog/catalog_dialog.h"
#include "import/dialog/extent_progress.h"
#include "import/postgis/database.h"

namespace tarvik::import {

// Both folders are kept as references and written by DoModalOpen, so the caller's strings must
// outlive the picker.
DialogCatalogPicker::DialogCatalogPicker(QWidget* owner, QString& lastFolder,
                                         QString& lastPickFolder)
    : owner_(owner), lastFolder_(lastFolder), lastPickFolder_(lastPickFolder) {}

std::optional<QString> DialogCatalogPicker::DoModalOpen() {
    CatalogDialog dialog(owner_, lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_,
                         lastPickFolder_);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Taken after a cancel as well, so the next dialog opens where the user left this one.
    lastFolder_ = dialog.folder();
    if (!accepted || !dialog.picked()) return std::nullopt;
    // A typed path may pick an item far from the folder shown.
    lastPickFolder_ = FolderOf({*dialog.picked(), catalog::EntryKind::Layer});
    return dialog.picked();
}

CatalogDatasetReader::CatalogDatasetReader(QWidget* owner) : owner_(owner) {}

catalog::Pick CatalogDatasetReader::Identify(const QString& catalogPath) {
    return catalog::Identify(catalogPath);
}

std::optional<catalog::DatasetExtent> CatalogDatasetReader::ReadExtent(
    const QString& catalogPath, const std::optional<CoordinateSystem>& planIn) {
    // A table by its schema and name: a connection's text may hold more than it should show.
    QString name = catalogPath.section(u'/', -1);
    if (catalog::IsDatabasePath(catalogPath)) {
        // Credentials are removed before the name is cut, so the bar is searched for in the same
        // text that mid() cuts.
        name = catalog::WithoutCredentials(catalogPath);
        name = name.mid(catalog::DatabaseItemBar(name) + 1);
    }
    ExtentProgress progress(owner_, DisplayText(name, ControlCharacters::Kept));
    // Path and system are captured by value, so the job does not depend on the caller's
    // references.
    ExtentReadJob job([path = catalogPath, planIn](const catalog::Progress& report) {
        return catalog::ReadDatasetExtent(path, report, planIn);
    });
    return progress.waitFor(job);
}

// Only the keys count; systems that differ in other fields alone are the same here.
bool CatalogDatasetReader::SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) {
    return catalog::SameCoordinateSystem(one.key, other.key);
}

}  // namespace tarvik::import
