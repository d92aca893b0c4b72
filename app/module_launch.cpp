#include "app/module_launch.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarvik {

int RunModule(const char* file, const char* entry, const char* role, int argc, char** argv) {
    using Entry = int (*)(int, char**);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = program.parent_path();
    std::string reasons;
    for (const std::filesystem::path& path :
         {folder / file, folder / ".." / "lib" / "tarvik" / file}) {
        // Never closed: the module runs until the program returns. Bound
        // lazily: a missing library still fails here, and the functions of the
        // hundred-odd libraries GDAL brings are bound as a command calls them,
        // not all at the start of every command.
        void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) {
            reasons += std::string("\n  ") + ::dlerror();
            continue;
        }
        if (const auto run = reinterpret_cast<Entry>(::dlsym(module, entry))) {
            return run(argc, argv);
        }
        reasons += "\n  " + path.string() + ": it has no function " + entry;
    }
    std::fprintf(stderr, "tarvik: %s is not available: its module could not be loaded:%s\n", role,
                 reasons.c_str());
    return 2;
}

}  // namespace tarvik
