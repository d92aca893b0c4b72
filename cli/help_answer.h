#pragma once

#include <optional>

namespace tarvik::cli {

// --help and --version (with the commands' own --help) answered from the
// program itself, before the command line's module, which links GDAL, is
// loaded: they need nothing of it. The exit status when answered; nothing
// when the module is to run the arguments, bad usage included.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv);

}  // namespace tarvik::cli
