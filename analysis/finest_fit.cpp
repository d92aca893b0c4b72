#include "finest_fit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "accuracy_list.h"
#include "analysis_state.h"
#include "controls.h"
#include "domain_calculation.h"
#include "number_text.h"

namespace tarvik {
namespace {

// The wider side's span, whichever way round its bounds lie, as the domain
// judges it; beyond the range of doubles when its bounds lie far apart on
// either side of zero.
double WiderSpan(const AnalysisState& extent) {
    return std::max(SideLength(extent.dblMinX, extent.dblMaxX),
                    SideLength(extent.dblMinY, extent.dblMaxY));
}

// Storage units across the wider side at accuracy 1, where one unit is one
// distance unit.
QString UnitsNeededAtAccuracyOne(const AnalysisState& extent) {
    const double span = WiderSpan(extent);
    if (std::isfinite(span)) return NumberToText(span);
    return QStringLiteral("more than ") + NumberToText(std::numeric_limits<double>::max());
}

// Past the list's finest accuracy by powers of ten, while the extent fits
// and a step stays at least twice the spacing of doubles at the extent's
// largest coordinate: a finer step than the coordinates themselves hold
// resolves nothing.
QString FinerThanTheList(const AnalysisState& extent, QString finest) {
    const double largest = std::max({std::fabs(extent.dblMinX), std::fabs(extent.dblMaxX),
                                     std::fabs(extent.dblMinY), std::fabs(extent.dblMaxY)});
    const double spacing = std::nextafter(largest, INFINITY) - largest;
    for (double accuracy = TextToNumber(finest);;) {
        // Written as the number text writes it, and read back as Apply will.
        const QString text = NumberToText(accuracy / 10);
        accuracy = TextToNumber(text);
        const double precision = 1 / accuracy;
        if (!std::isnormal(accuracy) || !std::isfinite(precision) || accuracy < 2 * spacing ||
            !ExtentFitsDomain(extent, precision)) {
            return finest;
        }
        finest = text;
    }
}

}  // namespace

std::optional<QString> FinestFittingAccuracy(const AnalysisState& extent) {
    // Too wide for any domain: a span that no double holds is no fault of
    // the search.
    if (!std::isfinite(WiderSpan(extent))) return std::nullopt;
    for (auto item = std::rbegin(kAccuracyList); item != std::rend(kAccuracyList); ++item) {
        // The precision exactly as Apply derives it from the typed text.
        const double precision = 1 / TextToNumber(QString::fromLatin1(*item));
        if (!ExtentFitsDomain(extent, precision)) continue;
        if (item != std::rbegin(kAccuracyList)) return QString::fromLatin1(*item);
        return FinerThanTheList(extent, QString::fromLatin1(*item));
    }
    return std::nullopt;
}

void cmdFinestFit_Click(AnalysisState& state, const ExtentCoordinateSystem& system,
                        Controls& controls, ApplyRecord& record) {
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
    RunApply(state, system, controls, record);
}

}  // namespace tarvik
