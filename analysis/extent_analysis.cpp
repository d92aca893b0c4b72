/*
 * Runs one analysis, from the values typed into the controls to the report, the figures and the
 * diagram. The steps share one AnalysisState, so their order matters: the bounds are read, the
 * accuracy is checked, the buffer widens the bounds in place, and only then are the domain, the
 * figures and the drawing worked out. Refused input ends a run with a false or empty result after
 * a message box, whereas an arithmetic fault travels as an exception.
 */
#include "extent_analysis.h"

#include <optional>

#include "analysis_state.h"
#include "controls.h"
#include "coordinate_system.h"
#include "diagram_geometry.h"
#include "domain_calculation.h"
#include "guarded_arithmetic.h"
#include "layer_options.h"
#include "number_text.h"
#include "report_text.h"

namespace tarvik {
namespace {

const QString kNotNumeric = QStringLiteral("Please enter a numeric value");

// The number in an input control, or nothing after telling the user that
// the field holds no number.
std::optional<double> ReadInput(Controls& controls, Control control, const QString& title) {
    const QString text = controls.text(control);
    if (!IsNumericText(text)) {
        controls.messageBox(kNotNumeric, title, MessageButtons::Ok, MessageIcon::None);
        return std::nullopt;
    }
    // Raises no type mismatch here, since the check above uses the same parser on the same text.
    // Blank text fails that check.
    return TextToNumber(text);
}

// Moves one side of the extent by a buffer. The result is stored before it
// is checked, so a fault leaves the faulty value in the field.
void Widen(double& field, double delta, const char* step) {
    field = field + delta;
    Checked(field, step);
}

Bounds ExtentOf(const AnalysisState& state) {
    return {state.dblMinX, state.dblMinY, state.dblMaxX, state.dblMaxY};
}

// What depends on the data's system rather than on the inputs.
void AddSystemFigures(AnalysisState& state, const ExtentCoordinateSystem& system) {
    // A run that stopped before its domain was known has no figures, since cmdApply_Click cleared
    // the previous ones.
    if (!state.figures) return;
    AnalysisFigures& figures = *state.figures;
    figures.notes = NotesOfAnalysis(system, figures);
    if (system.ranges.z) figures.grid.z = ValueRangeGrid(*system.ranges.z);
    if (system.ranges.m) figures.grid.m = ValueRangeGrid(*system.ranges.m);
}

}  // namespace

// The resets come first, so refused input leaves a report with only its header and no figures from
// the run before.
bool cmdApply_Click(AnalysisState& state, Controls& controls) {
    controls.setVisible(Control::lblWarning, false);
    // Must precede AnalyzeExtent, because CalculateDomain disables Save again when the extent does
    // not fit.
    controls.setEnabled(Control::cmdSave, true);
    controls.clearPicture();
    state.strAnalysis = ReportHeader(state.varSources);
    state.blnExtentLoaded = false;
    state.figures.reset();
    return AnalyzeExtent(state, controls);
}

void RunApply(AnalysisState& state, const ExtentCoordinateSystem& system, Controls& controls,
              ApplyRecord& record) {
    // A fault inside Apply leaves the record cleared.
    record.ranToEnd = false;
    // Counted before the run, so a refused or faulting run counts too.
    ++record.runs;
    try {
        record.ranToEnd = cmdApply_Click(state, controls);
    } catch (...) {
        // Matters when the drawing faults, since the figures are stored by then; after an earlier
        // fault this call does nothing.
        AddSystemFigures(state, system);
        throw;
    }
    AddSystemFigures(state, system);
}

// Fields are stored one by one, so when the third input is refused the state already holds the
// first two. A minimum above its maximum is accepted.
bool ReadExtent(AnalysisState& state, Controls& controls) {
    struct Input {
        Control control;
        double AnalysisState::*field;
        QString title;
    };
    const Input extentInputs[] = {
        {Control::txtMinX, &AnalysisState::dblMinX, QStringLiteral("Minimum X")},
        {Control::txtMinY, &AnalysisState::dblMinY, QStringLiteral("Mininum Y")},
        {Control::txtMaxX, &AnalysisState::dblMaxX, QStringLiteral("Maximum X")},
        {Control::txtMaxY, &AnalysisState::dblMaxY, QStringLiteral("Maximum Y")},
    };
    for (const Input& input : extentInputs) {
        const std::optional<double> value = ReadInput(controls, input.control, input.title);
        if (!value) return false;
        state.*input.field = *value;
    }
    return true;
}

// Moves the bounds in the state, so each call needs a fresh ReadExtent, or the buffer would be
// applied twice. X from 100 to 200 with an isotropic buffer of 10 becomes 90 to 210. With neither
// button selected the bounds stay as read and the result still counts as success.
std::optional<BufferDistances> ApplyBuffer(AnalysisState& state, Controls& controls) {
    const bool isotropic = controls.isSelected(Control::rbtIsotropic);
    const bool anisotropic = controls.isSelected(Control::rbtAnisotropic);
    BufferDistances read;
    if (isotropic) {
        const std::optional<double> buffer =
            ReadInput(controls, Control::txtIBuffer, QStringLiteral("Isotropic Buffer"));
        if (!buffer) return std::nullopt;
        read = {BufferMode::Isotropic, *buffer, *buffer, *buffer, *buffer};
        Widen(state.dblMaxX, +*buffer, "the buffered maximum X");
        Widen(state.dblMaxY, +*buffer, "the buffered maximum Y");
        Widen(state.dblMinX, -*buffer, "the buffered minimum X");
        Widen(state.dblMinY, -*buffer, "the buffered minimum Y");
    }
    if (anisotropic) {
        // Each side is read and applied before the next one is read.
        struct Side {
            Control control;
            double AnalysisState::*field;
            double BufferDistances::*distance;
            double sign;
            QString title;
            const char* step;
        };
        const Side sides[] = {
            {Control::txtEBuffer, &AnalysisState::dblMaxX, &BufferDistances::east, +1,
             QStringLiteral("East Buffer"), "the buffered maximum X"},
            {Control::txtNBuffer, &AnalysisState::dblMaxY, &BufferDistances::north, +1,
             QStringLiteral("North Buffer"), "the buffered maximum Y"},
            {Control::txtWBuffer, &AnalysisState::dblMinX, &BufferDistances::west, -1,
             QStringLiteral("West Buffer"), "the buffered minimum X"},
            {Control::txtSBuffer, &AnalysisState::dblMinY, &BufferDistances::south, -1,
             QStringLiteral("South Buffer"), "the buffered minimum Y"},
        };
        read = {BufferMode::Anisotropic};
        for (const Side& side : sides) {
            const std::optional<double> buffer = ReadInput(controls, side.control, side.title);
            // Sides handled earlier stay widened in the state; AnalyzeExtent ends the run here,
            // and Finest Fit works on a copy.
            if (!buffer) return std::nullopt;
            read.*side.distance = *buffer;
            Widen(state.*side.field, side.sign * *buffer, side.step);
        }
    }
    return read;
}

bool AnalyzeExtent(AnalysisState& state, Controls& controls) {
    if (!ReadExtent(state, controls)) return false;
    // Must be copied before ApplyBuffer overwrites the bounds.
    const Bounds extentRead = ExtentOf(state);
    const std::optional<double> accuracy =
        ReadInput(controls, Control::cmbAccuracy, QStringLiteral("Accuracy"));
    if (!accuracy) return false;
    state.dblAccuracy = *accuracy;
    // Also catches text such as 1E-400, which counts as numeric but reads as zero.
    if (!(state.dblAccuracy > 0)) {
        controls.messageBox(QStringLiteral("Accuracy must be larger than zero"),
                            QStringLiteral("Accuracy"), MessageButtons::Ok, MessageIcon::None);
        return false;
    }
    const std::optional<BufferDistances> buffer = ApplyBuffer(state, controls);
    if (!buffer) return false;

    const bool isotropic = controls.isSelected(Control::rbtIsotropic);
    const bool anisotropic = controls.isSelected(Control::rbtAnisotropic);
    state.strAnalysis +=
        ReportExtentSection(state.dblMinX, state.dblMaxX, state.dblMinY, state.dblMaxY);
    if (isotropic) state.strAnalysis += ReportIsotropicSection(controls.text(Control::txtIBuffer));
    if (anisotropic) {
        state.strAnalysis += ReportAnisotropicSection(
            controls.text(Control::txtNBuffer), controls.text(Control::txtEBuffer),
            controls.text(Control::txtSBuffer), controls.text(Control::txtWBuffer));
    }
    // Sets dblPrecision, which the figures and the precision section need. Accuracy 0.001 gives
    // precision 1000 and a domain 2147483648 / 1000 = 2147483.648 wide, so an extent 3000000 wide
    // brings up the warning, yet the run goes on and can still return true.
    const CalculatedDomain domain = CalculateDomain(state, controls);
    const Bounds bufferedExtent = ExtentOf(state);
    // Stored before the drawing, so that RunApply can still add the notes and the Z and M grids if
    // DrawExtent faults.
    state.figures = AnalysisFigures{
        .extentRead = extentRead,
        .buffer = *buffer,
        .accuracy = state.dblAccuracy,
        .bufferedExtent = bufferedExtent,
        .precision = state.dblPrecision,
        .domain = domain.bounds,
        .fitsDomain = domain.fitsDomain,
        .fitsHighPrecision = domain.fitsHighPrecision,
        .grid = PlanarGrid(bufferedExtent, domain.bounds, state.dblAccuracy, state.dblPrecision),
        .notes = {},
    };
    const DomainBoundTexts& bounds = domain.texts;
    state.strAnalysis += ReportDomainSection(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY);
    state.strAnalysis += ReportPrecisionSection(state.dblPrecision, state.dblAccuracy);
    DrawExtent(state, controls);
    return true;
}

}  // namespace tarvik
