#pragma once

#include <QByteArray>
#include <QString>

#include "analysis/analysis_state.h"
#include "analysis/controls.h"

namespace tarvik {

// Asks for a file and appends the current report to it; confirms when the
// record is on disk, shows an error box when it is not.
void cmdSave_Click(const AnalysisState& state, Controls& controls);

// The bytes one save appends: the report and one CR LF, in UTF-8.
QByteArray AnalysisRecord(const QString& report);

// Appends the report and one CR LF, in UTF-8, to the file as one record,
// and confirms once it is on the disk. On failure a file-error Failure says
// why and what of the record, if anything, stays in the file.
void WriteAnalysis(const QString& fileName, const QString& report, Controls& controls);

}  // namespace tarvik
