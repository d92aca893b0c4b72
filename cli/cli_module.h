#pragma once

// The boundary between the program and the command-line module: one C entry
// that takes main's arguments and returns the exit status.

namespace tarvik {

// The module's base name (libtarvik_cli.so) and its one entry.
inline constexpr char kCliModuleFile[] = "libtarvik_cli.so";
inline constexpr char kCliModuleEntry[] = "tarvik_cli_main";

}  // namespace tarvik

extern "C" int tarvik_cli_main(int argc, char** argv);
