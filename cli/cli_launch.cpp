/*
 * Finds the command-line module beside the running program, or in lib/tarvik under its prefix,
 * loads it and passes main's arguments to its C entry. The first candidate that loads and has the
 * entry gives the exit status; the reasons the others failed are collected and printed only when
 * none works.
 */
#include "cli/cli_launch.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/cli_module.h"

namespace tarvik {

int RunCommandLine(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = program.parent_path();
    std::string reasons;
    for (const std::filesystem::path& file :
         {folder / kCliModuleFile, folder / ".." / "lib" / "tarvik" / kCliModuleFile}) {
        // Never closed: the module runs until the program returns.
        void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            // dlerror describes the latest failure only, so its text is kept before the next
            // candidate is tried.
            reasons += std::string("\n  ") + ::dlerror();
            continue;
        }
        if (const auto entry = reinterpret_cast<CliModuleEntry>(::dlsym(module, kCliModuleEntry))) {
            return entry(argc, argv);
        }
        reasons += "\n  " + file.string() + ": it has no function " + kCliModuleEntry;
    }
    std::fprintf(stderr,
                 "tarvik: the command line is not available: its module could not be loaded:%s\n",
                 reasons.c_str());
    return 2;
}

}  // namespace tarvik
