#pragma once

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace tarvik::cli {

// tarvik inventory: every dataset under a folder that Import can read, read
// as Import reads it, on all cores; a dataset that fails gives its message
// on its line and the walk goes on.
ExitStatus RunInventory(const InventoryOptions& options);

}  // namespace tarvik::cli
