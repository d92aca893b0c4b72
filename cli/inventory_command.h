#pragma once

#include <vector>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/inventory_output.h"
#include "cli/inventory_walk.h"

namespace tarvik::cli {

// tarvik inventory: every dataset under a folder that Import can read, read
// as Import reads it, on all cores; a dataset that fails gives its message
// on its line and the walk goes on.
ExitStatus RunInventory(const InventoryOptions& options);

// The rows of one item of the walk, as the inventory writes them. Its
// listing, details and Import each open its files anew, as the window's do,
// unless a catalog::SourcesOpenedOnce lives on the thread: the inventory
// keeps one for each item.
std::vector<InventoryRow> InventoryRowsOf(const WalkItem& item);

}  // namespace tarvik::cli
