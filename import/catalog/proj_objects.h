#pragma once

// PROJ's own objects for what GDAL does not expose: handles that release
// themselves, on a context that writes nothing to the terminal.

#include <ogr_spatialref.h>
#include <proj.h>

#include <memory>

namespace tarvik::catalog {

struct ProjContextRelease {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
struct ProjObjectRelease {
    void operator()(PJ* object) const { proj_destroy(object); }
};
using ProjContext = std::unique_ptr<PJ_CONTEXT, ProjContextRelease>;
using ProjObject = std::unique_ptr<PJ, ProjObjectRelease>;

// A new context, for one thread's use; nothing when PROJ cannot make one.
ProjContext QuietProjContext();

// The reference as PROJ reads its WKT; nothing when PROJ cannot.
ProjObject ProjObjectOf(PJ_CONTEXT* context, const OGRSpatialReference& reference);

}  // namespace tarvik::catalog
