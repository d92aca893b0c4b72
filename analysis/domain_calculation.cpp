#include "domain_calculation.h"

#include "analysis_state.h"
#include "controls.h"
#include "guarded_arithmetic.h"
#include "number_text.h"

namespace tarvik {
namespace {

const QString kWarningText = QStringLiteral(
    "Warning: Insufficient Domain Space! Change the accuracy or select a smaller extent.");

// Centre of an axis plus or minus half the domain, each operation checked.
double DomainBound(double min, double max, double halfDomain, bool upper, const char* step) {
    const double sum = Checked(min + max, step);
    const double centre = Checked(sum / 2, step);
    return Checked(upper ? centre + halfDomain : centre - halfDomain, step);
}

}  // namespace

void CalculateDomain(AnalysisState& state, Controls& controls) {
    // Assigned before the check, so that a fault leaves the faulty result.
    state.dblPrecision = 1 / state.dblAccuracy;
    Checked(state.dblPrecision, "the precision (1 / accuracy)");
    const double precision = state.dblPrecision;
    controls.setCaption(Control::lblPrecision, NumberToText(precision));

    const double halfDomain = CheckedDivide(kHalfSpan, precision, "the domain (2^30 / precision)");
    controls.setCaption(Control::lblMinXDomain,
                        NumberToText(DomainBound(state.dblMinX, state.dblMaxX, halfDomain, false,
                                                 "the domain's minimum X")));
    controls.setCaption(Control::lblMinYDomain,
                        NumberToText(DomainBound(state.dblMinY, state.dblMaxY, halfDomain, false,
                                                 "the domain's minimum Y")));
    controls.setCaption(Control::lblMaxXDomain,
                        NumberToText(DomainBound(state.dblMinX, state.dblMaxX, halfDomain, true,
                                                 "the domain's maximum X")));
    controls.setCaption(Control::lblMaxYDomain,
                        NumberToText(DomainBound(state.dblMinY, state.dblMaxY, halfDomain, true,
                                                 "the domain's maximum Y")));

    const double widthX = Checked(state.dblMaxX - state.dblMinX, "the extent's width");
    const double capacityX = CheckedDivide(kFullSpan, precision, "the domain's capacity");
    const bool fitsX = capacityX >= widthX;
    const double widthY = Checked(state.dblMaxY - state.dblMinY, "the extent's height");
    const double capacityY = CheckedDivide(kFullSpan, precision, "the domain's capacity");
    const bool fitsY = capacityY >= widthY;
    if (fitsX && fitsY) return;

    controls.setVisible(Control::lblWarning, true);
    controls.setEnabled(Control::cmdSave, false);
    controls.setCaption(Control::lblWarning, kWarningText);
}

}  // namespace tarvik
