#pragma once

namespace tarvik {

// Runs the command line in the module beside the program (or in lib/tarvik
// of its prefix) and returns its exit status; 2 with a message on standard
// error when the module cannot be loaded.
int RunCommandLine(int argc, char** argv);

}  // namespace tarvik
