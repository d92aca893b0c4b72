#include <dlfcn.h>
#include <proj.h>

#include "import/gdal/gdal_guards.h"

// GDAL makes a PROJ context of its own for each thread, and libgeotiff and
// SpatiaLite theirs, and a new context does not take the default context's
// file access; so this definition takes the place of PROJ's for every
// library of the process, and guards each context as it is made.
extern "C" __attribute__((visibility("default"))) PJ_CONTEXT* proj_context_create(void) {
    using Create = PJ_CONTEXT* (*)();
    static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "proj_context_create"));
    PJ_CONTEXT* context = create != nullptr ? create() : nullptr;
    if (context != nullptr) tarvik::catalog::GuardProjContext(context);
    return context;
}
