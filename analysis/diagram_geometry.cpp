/*
 * Scales the extent to the domain's square and draws it as a rectangle centred on Picture1.
 * DrawExtent takes bounds and precision from the state, so both must be set before it is called;
 * ComputeDiagramRect does the arithmetic and changes nothing outside its result.
 */
#include "diagram_geometry.h"

#include <cmath>
#include <limits>

#include "analysis_state.h"
#include "controls.h"
#include "domain_calculation.h"
#include "failure.h"
#include "guarded_arithmetic.h"

namespace tarvik {
namespace {

// Width or height of the extent as a share of the domain's side, in twips,
// evaluated left to right with every step checked.
double ScaledSize(double min, double max, double precision, const char* step) {
    // The sign is kept, so a minimum above its maximum gives a negative size. An extent half as
    // wide as the domain comes out as half of kDiagramSide.
    double size = Checked(max - min, step);
    size = Checked(size * precision, step);
    size = CheckedDivide(size, kFullSpan, step);
    return Checked(size * kDiagramSide, step);
}

}  // namespace

std::int32_t RoundToInt32(double value, const char* what) {
    // nearbyint honours the default rounding mode: half to even.
    const double rounded = std::nearbyint(value);
    // Written as a negated "within range" so that NaN, for which both comparisons are false, fails
    // too. It has to precede the cast, which is undefined for a value that does not fit.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw Failure(failure_number::kOverflow,
                      QStringLiteral("Overflow in %1: the value does not fit a 32-bit integer")
                          .arg(QString::fromUtf8(what)));
    }
    return static_cast<std::int32_t>(rounded);
}

DiagramRect ComputeDiagramRect(double minX, double minY, double maxX, double maxY,
                               double precision) {
    DiagramRect rect;
    rect.width = RoundToInt32(ScaledSize(minX, maxX, precision, "the diagram's width"),
                              "the diagram's width");
    rect.height = RoundToInt32(ScaledSize(minY, maxY, precision, "the diagram's height"),
                               "the diagram's height");
    // Dividing by 2.0 keeps the half twip that integer division would drop: a width of 5 moves the
    // edge 2.5 from the centre. A width of -10 puts it 5 beyond the centre.
    rect.left = Checked(kDiagramCentre - rect.width / 2.0, "the diagram's left edge");
    rect.top = Checked(kDiagramCentre - rect.height / 2.0, "the diagram's top edge");
    return rect;
}

void DrawExtent(const AnalysisState& state, Controls& controls) {
    if (!controls.hasPicture()) return;
    controls.drawRectangle(ComputeDiagramRect(state.dblMinX, state.dblMinY, state.dblMaxX,
                                              state.dblMaxY, state.dblPrecision));
}

}  // namespace tarvik
