#pragma once

namespace tarvik::cli {

// What a script learns from the exit status.
enum ExitStatus : int {
    kFits = 0,        // everything was read and fits its domain
    kDoesNotFit = 1,  // an extent does not fit its domain at its accuracy
    kCannotRun = 2,   // bad usage, or a dataset or file that cannot be read or written
};

}  // namespace tarvik::cli
