/*
 * Words the extent's coordinate system, and what an Apply found about it, as lines for
 * lblCoordinateSystem. CoordinateSystemCaption builds the part that rests on the kept system
 * alone, while NotesOfAnalysis works out the lines that need the accuracy and the extents.
 * ShowAnalysisNotes puts the two together, but takes the second part from the state's figures, so
 * the notes must be stored there before it runs. Each function that shows something replaces the
 * label's whole caption.
 */
#include "coordinate_system.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis_figures.h"
#include "analysis_state.h"
#include "controls.h"
#include "number_text.h"

namespace tarvik {
namespace {

// WGS 84's equatorial radius: a good enough measure of one radian anywhere
// that an accuracy is picked.
constexpr double kEquatorialRadiusMetres = 6378137.0;

struct LengthUnit {
    const char* symbol;
    double metres;
};

// Largest first: a size is shown in the largest unit it reaches one of.
constexpr LengthUnit kLengthUnits[] = {{"km", 1000.0}, {"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}};

// Whole units from 10 up, else two significant digits: "111 m", "11 m",
// "1.1 m", "0.11 mm".
QString LengthText(double metres) {
    // Starting from the smallest unit gives a length below 1 mm a unit too: 0.00011 m reaches none
    // of them and is divided by 0.001 to give 0.11 mm.
    const LengthUnit* unit = &kLengthUnits[std::size(kLengthUnits) - 1];
    for (const LengthUnit& candidate : kLengthUnits) {
        if (metres >= candidate.metres) {
            unit = &candidate;
            break;
        }
    }
    const double value = metres / unit->metres;
    // Two digits of 'g' would write 111 as "1.1e+02", hence the whole number from 10 up. The unit
    // was picked before rounding, so 999.6 m reads "1000 m" and not "1 km".
    const QString number =
        value >= 10 ? QString::number(std::llround(value)) : QString::number(value, 'g', 2);
    return number + u' ' + QString::fromLatin1(unit->symbol);
}

// The system with its unit and what was reprojected into it.
QString SystemLine(const ExtentCoordinateSystem& extent) {
    // CoordinateSystemCaption comes here only once data or the user has settled the matter, so
    // this text means that the extent has no system, not that nothing was loaded.
    if (!extent.system) return QStringLiteral("no coordinate system");
    QString line = CoordinateSystemName(*extent.system);
    if (!extent.system->unit.isEmpty()) line += QStringLiteral(", ") + extent.system->unit;
    const std::vector<CoordinateSystem>& from = extent.reprojectedFrom;
    if (from.size() == 1) {
        line += QStringLiteral(", reprojected from ") + CoordinateSystemName(from.front());
    } else if (from.size() > 1) {
        line += QStringLiteral(", reprojected from %1 systems").arg(from.size());
    }
    return line;
}

// One line for each operation that transformed data into the system.
QStringList OperationLines(const std::vector<CoordinateOperation>& operations) {
    QStringList lines;
    for (const CoordinateOperation& operation : operations)
        lines << QStringLiteral("Transformed by ") + CoordinateOperationText(operation);
    return lines;
}

}  // namespace

QString CoordinateOperationText(const CoordinateOperation& operation) {
    // Tested before the accuracy, so that a ballpark operation gets its warning whatever accuracy
    // it carries.
    if (operation.ballpark) {
        return operation.name +
               QStringLiteral(": no datum shift: errors of tens of metres possible");
    }
    // Negative and zero are handled before LengthText, which would word them as lengths in
    // millimetres.
    if (operation.accuracyMetres < 0) return operation.name + QStringLiteral(", accuracy unknown");
    if (operation.accuracyMetres == 0) return operation.name + QStringLiteral(", exact");
    return operation.name + QStringLiteral(", accurate to ") + LengthText(operation.accuracyMetres);
}

void AddOperations(std::vector<CoordinateOperation>& into,
                   const std::vector<CoordinateOperation>& more) {
    for (const CoordinateOperation& operation : more) {
        // Only the name is compared: an operation that is already listed keeps its first accuracy
        // and ballpark flag. Since `into` grows during the loop, a name that occurs twice in
        // `more` is also added once.
        const bool known = std::any_of(into.begin(), into.end(), [&](const CoordinateOperation& o) {
            return o.name == operation.name;
        });
        if (!known) into.push_back(operation);
    }
}

QString CoordinateSystemName(const CoordinateSystem& system) {
    if (system.authority.isEmpty()) return system.name;
    // Both values go into one arg call, so a "%2" inside the name is not taken for the place of
    // the authority.
    return QStringLiteral("%1 (%2)").arg(system.name, system.authority);
}

QString CoordinateSystemCaption(const ExtentCoordinateSystem& extent) {
    if (!extent.fromData && !extent.chosen) return {};
    QStringList lines{SystemLine(extent)};
    lines << OperationLines(extent.operations);
    // An empty ranges caption is left out, as it would otherwise add a blank line to the label.
    if (const QString ranges = ZmRangesCaption(extent.ranges); !ranges.isEmpty()) lines << ranges;
    return lines.join(u'\n');
}

QString GroundSizeNote(double accuracy, const CoordinateSystem& system) {
    // The arc length is the angle in radians times the radius: 0.001 degree is about 0.00001745
    // radians, times 6378137 gives 111.3, shown as "111 m". This has a meaning only for an angular
    // unit; a linear one has 0 radians per unit.
    const double metres = accuracy * system.radiansPerUnit * kEquatorialRadiusMetres;
    return QStringLiteral("%1 %2 is about %3 at the equator")
        .arg(NumberToText(accuracy), system.unit, LengthText(metres));
}

void ShowCoordinateSystem(const ExtentCoordinateSystem& extent, Controls& controls) {
    // Replaces the whole caption, so lines that ShowAnalysisNotes put under the system disappear
    // as well.
    controls.setCaption(Control::lblCoordinateSystem, CoordinateSystemCaption(extent));
}

QString AngularRangeNote(const Bounds& bufferedExtent, const CoordinateSystem& system) {
    // Half a turn in the system's own unit: 180 for degrees, which gives latitudes up to 90, and
    // 200 for a unit of 400 to the turn. The system must be angular, since this divides by
    // radiansPerUnit; NotesOfAnalysis checks that first.
    const double halfTurn = std::numbers::pi / system.radiansPerUnit;
    const double longitude = halfTurn;
    const double latitude = halfTurn / 2;
    QStringList left;
    if (bufferedExtent.minX < -longitude || bufferedExtent.maxX > longitude) {
        // One arg call fills both places of %1, so the two ends of the range show the same number.
        left << QStringLiteral("longitudes -%1..%1").arg(NumberToText(longitude));
    }
    if (bufferedExtent.minY < -latitude || bufferedExtent.maxY > latitude) {
        left << QStringLiteral("latitudes -%1..%1").arg(NumberToText(latitude));
    }
    if (left.isEmpty()) return {};
    return QStringLiteral("The buffered extent leaves ") + left.join(QStringLiteral(" and "));
}

QString HighPrecisionNote(const AxisFit& fitsHighPrecision) {
    if (fitsHighPrecision.both()) {
        return QStringLiteral("A high-precision geodatabase holds it: 2^53 units per axis");
    }
    return QStringLiteral("Not even a high-precision geodatabase holds it: 2^53 units per axis");
}

QStringList InsideOutNotes(const Bounds& extentRead, const Bounds& bufferedExtent) {
    // Pointers to members let one loop judge both axes by the same rules.
    struct Axis {
        char name;
        double Bounds::*min;
        double Bounds::*max;
    };
    // One line for the boxes as typed and one for what the buffer turned,
    // each naming its axes: "Min X lies above Max X and Min Y above Max Y".
    QString typed;
    QString buffered;
    int typedAxes = 0;
    int bufferedAxes = 0;
    const auto add = [](QString& line, int& axes, char name) {
        // The first axis on a line opens the sentence and a later one continues it. The count is
        // kept for judged, which chooses between "distance" and "distances".
        line += axes++ == 0 ? QStringLiteral("Min %1 lies above Max %1").arg(QLatin1Char(name))
                            : QStringLiteral(" and Min %1 above Max %1").arg(QLatin1Char(name));
    };
    for (const Axis& axis :
         {Axis{'X', &Bounds::minX, &Bounds::maxX}, Axis{'Y', &Bounds::minY, &Bounds::maxY}}) {
        // An axis that is already inside out as typed is not reported again after the buffer, so
        // it appears in at most one note. Read as 0..10 and buffered to 6..4, it goes to the
        // second note; equal bounds give none.
        if (extentRead.*axis.min > extentRead.*axis.max) {
            add(typed, typedAxes, axis.name);
        } else if (bufferedExtent.*axis.min > bufferedExtent.*axis.max) {
            add(buffered, bufferedAxes, axis.name);
        }
    }
    const auto judged = [](int axes) {
        return axes > 1 ? QStringLiteral(": the domain must hold the distances between them")
                        : QStringLiteral(": the domain must hold the distance between them");
    };
    QStringList notes;
    if (typedAxes > 0) notes << typed + judged(typedAxes);
    if (bufferedAxes > 0) {
        notes << QStringLiteral("After the buffer, ") + buffered + judged(bufferedAxes);
    }
    return notes;
}

AnalysisNotes NotesOfAnalysis(const ExtentCoordinateSystem& extent,
                              const AnalysisFigures& figures) {
    // The values follow the order in which AnalysisNotes declares its members, with the empty
    // braces standing for the lines filled in below. A member inserted there must be inserted here
    // too.
    AnalysisNotes notes{
        extent.system, extent.reprojectedFrom, extent.ranges, {}, extent.operations};
    const double accuracy = figures.accuracy;
    // The order matters: the system is looked into only after it is known to exist. An accuracy
    // that is zero, negative or not finite has no size on the ground, so the angular notes are
    // left out.
    const bool angular = (extent.fromData || extent.chosen) && extent.system &&
                         extent.system->isAngular() && std::isfinite(accuracy) && accuracy > 0;
    if (angular) {
        notes.lines << GroundSizeNote(accuracy, *extent.system);
        if (const QString range = AngularRangeNote(figures.bufferedExtent, *extent.system);
            !range.isEmpty()) {
            notes.lines << range;
        }
    }
    notes.lines << InsideOutNotes(figures.extentRead, figures.bufferedExtent);
    // Said only when an axis is too wide for the ordinary domain; `figures` must therefore already
    // hold both fits, as well as the accuracy and the two extents.
    if (!figures.fits()) notes.lines << HighPrecisionNote(figures.fitsHighPrecision);
    return notes;
}

void ShowAnalysisNotes(const ExtentCoordinateSystem& extent, const AnalysisState& state,
                       Controls& controls) {
    QStringList lines;
    if (const QString caption = CoordinateSystemCaption(extent); !caption.isEmpty()) {
        lines << caption;
    }
    // Without figures, as after an Apply that stopped early, the label shows the system's caption
    // alone.
    if (state.figures) lines << state.figures->notes.lines;
    controls.setCaption(Control::lblCoordinateSystem, lines.join(u'\n'));
}

void ClearCoordinateSystem(ExtentCoordinateSystem& extent, Controls& controls) {
    // Reset before showing: with fromData and chosen both false the caption comes out empty, which
    // blanks the label.
    extent = {};
    ShowCoordinateSystem(extent, controls);
}

}  // namespace tarvik
