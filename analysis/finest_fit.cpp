#include "finest_fit.h"

#include <algorithm>
#include <iterator>

#include "accuracy_list.h"
#include "analysis_state.h"
#include "controls.h"
#include "domain_calculation.h"
#include "guarded_arithmetic.h"
#include "number_text.h"

namespace tarvik {
namespace {

// Storage units across the wider side at accuracy 1, where one unit is one
// distance unit.
QString UnitsNeededAtAccuracyOne(const AnalysisState& extent) {
    const double width = Checked(extent.dblMaxX - extent.dblMinX, "the extent's width");
    const double height = Checked(extent.dblMaxY - extent.dblMinY, "the extent's height");
    return NumberToText(std::max(width, height));
}

}  // namespace

std::optional<QString> FinestFittingAccuracy(const AnalysisState& extent) {
    for (auto item = std::rbegin(kAccuracyList); item != std::rend(kAccuracyList); ++item) {
        // The precision exactly as Apply derives it from the typed text.
        const double precision = 1 / TextToNumber(QString::fromLatin1(*item));
        if (ExtentFitsDomain(extent, precision)) return QString::fromLatin1(*item);
    }
    return std::nullopt;
}

void cmdFinestFit_Click(AnalysisState& state, Controls& controls, ApplyRecord& record) {
    // Read into a copy: nothing of the analysis changes before Apply runs.
    AnalysisState extent = state;
    if (!ReadExtent(extent, controls) || !ApplyBuffer(extent, controls)) return;
    const std::optional<QString> accuracy = FinestFittingAccuracy(extent);
    if (!accuracy) {
        controls.messageBox(
            QStringLiteral("The extent does not fit even at accuracy 1: it needs %1 storage "
                           "units across, and the domain holds %2.")
                .arg(UnitsNeededAtAccuracyOne(extent), NumberToText(kFullSpan)),
            QStringLiteral("Finest Fit"), MessageButtons::Ok, MessageIcon::Information);
        return;
    }
    controls.setText(Control::cmbAccuracy, *accuracy);
    RunApply(state, controls, record);
}

}  // namespace tarvik
