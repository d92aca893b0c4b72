#pragma once

// The boundary between the program and the window's module: the window, Qt's
// widgets and their GUI libraries are loaded only when the program starts
// without arguments, so the command line starts with Qt Core alone.

namespace tarvik {

// The module's base name (libtarvik_gui.so) and its one entry.
inline constexpr char kWindowModuleFile[] = "libtarvik_gui.so";
inline constexpr char kWindowModuleEntry[] = "tarvik_window_main";

}  // namespace tarvik

extern "C" int tarvik_window_main(int argc, char** argv);
