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

// Only where the description is a fixed text that names no reason.
constexpr Advice kAdvice[] = {
    {failure_number::kExceptionOnDataset,
     "The item picked holds no spatial extent: it is a table or another dataset without "
     "geometry. Pick a feature class, a feature dataset or a raster."},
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
