#include "domain_calculation.h"

#include "analysis_state.h"
#include "controls.h"
#include "guarded_arithmetic.h"
#include "number_text.h"

namespace tarvik {
namespace {

// Centre of an axis plus or minus half the domain, each operation checked.
double DomainBound(double min, double max, double halfDomain, bool upper, const char* step) {
    // For 0 to 100 at precision 1000 the centre is 50 and half the domain 1073741.824, so the
    // bounds are -1073691.824 and 1073791.824.
    const double sum = Checked(min + max, step);
    const double centre = Checked(sum / 2, step);
    return Checked(upper ? centre + halfDomain : centre - halfDomain, step);
}

}  // namespace

bool ExtentFitsDomain(const AnalysisState& state, double precision) {
    return ExtentFitsSpan(state, precision, kFullSpan).both();
}

AxisFit ExtentFitsSpan(const AnalysisState& state, double precision, double span) {
    const double widthX = Checked(SideLength(state.dblMinX, state.dblMaxX), "the extent's width");
    const double capacityX = CheckedDivide(span, precision, "the domain's capacity");
    const bool fitsX = capacityX >= widthX;
    const double widthY = Checked(SideLength(state.dblMinY, state.dblMaxY), "the extent's height");
    const double capacityY = CheckedDivide(span, precision, "the domain's capacity");
    const bool fitsY = capacityY >= widthY;
    return {fitsX, fitsY};
}

CalculatedDomain CalculateDomain(AnalysisState& state, Controls& controls) {
    // Assigned before the check, so that a fault leaves the faulty result.
    state.dblPrecision = 1 / state.dblAccuracy;
    Checked(state.dblPrecision, "the precision (1 / accuracy)");
    const double precision = state.dblPrecision;
    controls.setCaption(Control::lblPrecision, NumberToText(precision));

    const double halfDomain = CheckedDivide(kHalfSpan, precision, "the domain (2^30 / precision)");
    // Each label is written as soon as its bound is known, so that a fault
    // in a later bound leaves the earlier labels written.
    CalculatedDomain domain;
    const auto writeBound = [&](Control label, QString& text, double& number, double min,
                                double max, bool upper, const char* step) {
        text = NumberToText(DomainBound(min, max, halfDomain, upper, step));
        controls.setCaption(label, text);
        // The number as written, which the report and the label give.
        number = TextToNumber(text);
    };
    writeBound(Control::lblMinXDomain, domain.texts.minX, domain.bounds.minX, state.dblMinX,
               state.dblMaxX, false, "the domain's minimum X");
    writeBound(Control::lblMinYDomain, domain.texts.minY, domain.bounds.minY, state.dblMinY,
               state.dblMaxY, false, "the domain's minimum Y");
    writeBound(Control::lblMaxXDomain, domain.texts.maxX, domain.bounds.maxX, state.dblMinX,
               state.dblMaxX, true, "the domain's maximum X");
    writeBound(Control::lblMaxYDomain, domain.texts.maxY, domain.bounds.maxY, state.dblMinY,
               state.dblMaxY, true, "the domain's maximum Y");

    domain.fitsDomain = ExtentFitsSpan(state, precision, kFullSpan);
    // A wider domain holds whatever the narrower one does.
    domain.fitsHighPrecision = domain.fitsDomain;
    if (domain.fitsDomain.both()) return domain;

    controls.setVisible(Control::lblWarning, true);
    controls.setEnabled(Control::cmdSave, false);
    controls.setCaption(Control::lblWarning, kInsufficientDomainWarning);
    domain.fitsHighPrecision = ExtentFitsSpan(state, precision, kHighPrecisionSpan);
    return domain;
}

}  // namespace tarvik
