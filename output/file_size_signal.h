#pragma once

namespace tarvik {

// Makes a write past the file size limit (ulimit -f) fail with EFBIG, which
// Save handles like any failed write, instead of ending the program by
// SIGXFSZ in the middle of a record. For the start of the program.
void IgnoreFileSizeSignal();

}  // namespace tarvik
