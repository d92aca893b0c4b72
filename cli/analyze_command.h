#pragma once

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace tarvik::cli {

// tarvik analyze: one analysis, printed in the chosen format and appended
// to a file when asked; messages go to standard error.
ExitStatus RunAnalyze(const AnalyzeOptions& options);

// A path from the command line as the catalog names it: absolute, from the
// working folder's own bytes.
QString CatalogPathOf(const QString& argument);

}  // namespace tarvik::cli
