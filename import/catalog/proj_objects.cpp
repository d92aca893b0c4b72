#include "import/catalog/proj_objects.h"

#include <cpl_conv.h>

namespace tarvik::catalog {
namespace {

// PROJ's reasons reach us as its error codes; its log would go to stderr.
void Silent(void*, int, const char*) {}

}  // namespace

ProjContext QuietProjContext() {
    ProjContext context(proj_context_create());
    if (context) proj_log_func(context.get(), nullptr, &Silent);
    return context;
}

ProjObject ProjObjectOf(PJ_CONTEXT* context, const OGRSpatialReference& reference) {
    // WKT2 keeps the datum and axes PROJ needs; WKT1 would drop some.
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    char* wkt = nullptr;
    reference.exportToWkt(&wkt, options);
    const std::unique_ptr<char, decltype(&CPLFree)> owned(wkt, &CPLFree);
    if (wkt == nullptr) return nullptr;
    return ProjObject(proj_create(context, wkt));
}

}  // namespace tarvik::catalog
