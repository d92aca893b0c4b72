#pragma once

namespace tarvik {

// Runs the entry `entry` (int entry(int argc, char** argv)) of the module
// `file`, found beside the program or in lib/tarvik of its prefix, and
// returns its exit status; 2 with a message on standard error, naming `role`
// ("the command line", "the window"), when the module cannot be loaded.
int RunModule(const char* file, const char* entry, const char* role, int argc, char** argv);

}  // namespace tarvik
