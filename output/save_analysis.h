#pragma once

#include <QByteArray>
#include <QString>

#include "analysis/analysis_state.h"
#include "analysis/controls.h"
#include "output/record_append.h"

namespace tarvik {

// Asks for a file and appends the current report to it; confirms when the
// record is on disk, shows an error box when it is not. `lockWait`: how to
// wait while another program holds the file's lock (null: a plain wait).
void cmdSave_Click(const AnalysisState& state, Controls& controls, LockWait* lockWait = nullptr);

// What Save says while it waits for another program to release `fileName`.
QString LockWaitText(const QString& fileName);

// The bytes one save appends: the report and one CR LF, in UTF-8.
QByteArray AnalysisRecord(const QString& report);

// Appends the report and one CR LF, in UTF-8, to the file as one record,
// and confirms once it is on the disk. On failure a file-error Failure says
// why and what of the record, if anything, stays in the file. When the user
// stops waiting for the lock, it returns having written and shown nothing.
void WriteAnalysis(const QString& fileName, const QString& report, Controls& controls,
                   LockWait* lockWait = nullptr);

}  // namespace tarvik
