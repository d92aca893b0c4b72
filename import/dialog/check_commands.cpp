/*
 * Prepares and runs a data check in two steps. CheckRequestOf gathers the datasets, target system
 * and grid into a request, and RunCheckData waits for a job on it, then shows the outcome.
 */
#include "import/dialog/check_commands.h"

#include <QObject>

#include "analysis/failure.h"
#include "analysis/failure_numbers.h"
#include "import/dialog/check_data_job.h"
#include "import/dialog/check_dialog.h"
#include "import/dialog/extent_progress.h"

namespace tarvik::import {
namespace {

// As many as the dialog's list shows without hiding the picture.
constexpr int kWorstFeatures = 20;

}  // namespace

catalog::CheckRequest CheckRequestOf(const AnalysisState& state,
                                     const ExtentCoordinateSystem& system,
                                     const std::optional<check::CheckGrid>& grid) {
    // Beyond refusing an empty check, this guards the dereference of figures below, where the grid
    // falls back on them.
    if (!state.figures || system.sources.isEmpty()) {
        throw Failure(failure_number::kExceptionOnDataset,
                      QStringLiteral("Check Data needs an Apply on data that Import or Add read."));
    }
    catalog::CheckRequest request;
    for (const QString& source : system.sources) request.catalogPaths.push_back(source);
    if (system.chosen || !system.reprojectedFrom.empty()) request.target = system.system;
    request.grid = grid ? *grid : check::GridOfAnalysis(*state.figures);
    request.worstCount = kWorstFeatures;
    return request;
}

std::optional<QString> RunCheckData(const catalog::CheckRequest& request, QWidget* owner) {
    std::optional<check::CheckSummary> summary;
    {
        // The inner block ends the job and the progress dialog before the check dialog opens.
        ExtentProgress progress(owner, QString());
        progress.setLabelText(QObject::tr("Checking every feature on the grid…"));
        CheckDataJob job(request);
        summary = progress.waitFor(job);
    }
    if (!summary) return std::nullopt;
    // Made before the summary is moved into the dialog, as it is returned after the dialog closes.
    QString line = check::SummaryLine(*summary);
    CheckDialog dialog(std::move(*summary), request.grid, owner);
    dialog.exec();
    return line;
}

}  // namespace tarvik::import
