#include "failure_advice.h"

#include <algorithm>
#include <iterator>

#include "analysis/failure.h"

namespace tarvik {
namespace {

struct Advice {
    FailureNumber number;
    const char* text;
};

// Where the description names the data and the reason but leaves the user
// guessing what to do, or is a fixed text that names no reason.
constexpr Advice kAdvice[] = {
    {failure_number::kExceptionOnDataset, "Pick a feature class, a feature dataset or a raster."},
    {failure_number::kCannotRead,
     "Check that the data are still there, complete, and readable by you (GDAL's own tools, "
     "ogrinfo or gdalinfo, tell the same), then pick them again, or pick another dataset."},
    {failure_number::kNoFeatures,
     "Pick a layer that holds features, or type the extent into the four boxes."},
    {failure_number::kCannotReproject,
     "Plan the domain in a system that covers these data (System...), or leave them out of "
     "the extent."},
};

}  // namespace

QString FailureMessage(const Failure& failure) {
    const auto* advice =
        std::find_if(std::begin(kAdvice), std::end(kAdvice),
                     [&](const Advice& row) { return row.number == failure.number(); });
    if (advice == std::end(kAdvice)) return failure.description();
    return failure.description() + QStringLiteral("\r\n\r\n") + QString::fromUtf8(advice->text);
}

}  // namespace tarvik
