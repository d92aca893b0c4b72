#pragma once

#include <QString>
#include <cmath>

#include "analysis_figures.h"

namespace tarvik {

struct AnalysisState;
class Controls;

// Storage units from the domain's centre to each edge, and across it.
inline constexpr double kHalfSpan = 1073741824.0;  // 2^30
inline constexpr double kFullSpan = 2147483648.0;  // 2^31
// Storage units across a high-precision geodatabase's domain.
inline constexpr double kHighPrecisionSpan = 9007199254740992.0;  // 2^53

// The four bound texts as written into the domain labels.
struct DomainBoundTexts {
    QString minX;
    QString maxX;
    QString minY;
    QString maxY;
};

// What the domain calculation worked out: the texts it wrote, for the
// report, and the same figures as numbers.
struct CalculatedDomain {
    DomainBoundTexts texts;
    Bounds bounds;
    AxisFit fitsDomain;
    AxisFit fitsHighPrecision;
};

// The warning lblWarning shows when the extent does not fit.
inline const QString kInsufficientDomainWarning = QStringLiteral(
    "Warning: Insufficient Domain Space! Change the accuracy or select a smaller extent.");

// The distance between an axis's two bounds, whichever is the larger: a
// minimum above its maximum spans what the diagram draws, the swapped sides.
inline double SideLength(double min, double max) { return std::fabs(max - min); }

// The capacity rule: the extent in the state fits when the domain holds its
// width and its height at this precision (2^31 / precision on each axis).
bool ExtentFitsDomain(const AnalysisState& state, double precision);
// The same rule, axis by axis, for a domain of `span` storage units on each.
AxisFit ExtentFitsSpan(const AnalysisState& state, double precision, double span);

// Sets the precision, writes the precision and the four domain bounds into
// their labels and, when the extent is wider than the domain on either axis,
// shows the warning and disables Save. Returns what it wrote, for the
// report, and the figures. Stops at the first arithmetic fault, leaving what
// it wrote so far.
CalculatedDomain CalculateDomain(AnalysisState& state, Controls& controls);

}  // namespace tarvik
