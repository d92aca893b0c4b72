/*
 * Turns an analysed session into JSON without changing it. Figures that the session keeps as
 * numbers come from its state, while the typed extent, the buffer distances and the domain are
 * read back from the text of the controls, so they carry the digits shown there. The helpers each
 * build one member, and AnalysisJson joins them. Parts that don't apply are written as null, so a
 * reader finds the same top-level keys in each result. Apply must have run first, since the state
 * and the labels are read as they stand.
 */
#include "cli/analysis_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "analysis/number_text.h"
#include "cli/headless_session.h"

namespace tarvik::cli {
namespace {

// The arguments go x, y, x, y, with the minima first; four doubles in another order would still
// compile.
QJsonObject Bounds(double minX, double minY, double maxX, double maxY) {
    return {{QStringLiteral("minX"), minX},
            {QStringLiteral("minY"), minY},
            {QStringLiteral("maxX"), maxX},
            {QStringLiteral("maxY"), maxY}};
}

// A box or label holds the figure as its text; JSON gives its number.
double Figure(const HeadlessControls& controls, Control control, bool isCaption) {
    // The flag must match the kind of control: true for the lbl labels, false for the txt boxes.
    return TextToNumber(isCaption ? controls.caption(control) : controls.text(control));
}

// The selected option decides the shape of the object, and only that option's boxes are read. With
// neither selected there is no buffer and the result is null.
QJsonValue Buffer(const HeadlessControls& controls) {
    if (controls.isSelected(Control::rbtIsotropic)) {
        return QJsonObject{
            {QStringLiteral("mode"), QStringLiteral("isotropic")},
            {QStringLiteral("distance"), Figure(controls, Control::txtIBuffer, false)}};
    }
    if (controls.isSelected(Control::rbtAnisotropic)) {
        return QJsonObject{{QStringLiteral("mode"), QStringLiteral("anisotropic")},
                           {QStringLiteral("north"), Figure(controls, Control::txtNBuffer, false)},
                           {QStringLiteral("east"), Figure(controls, Control::txtEBuffer, false)},
                           {QStringLiteral("south"), Figure(controls, Control::txtSBuffer, false)},
                           {QStringLiteral("west"), Figure(controls, Control::txtWBuffer, false)}};
    }
    return QJsonValue::Null;
}

// The reprojectedFrom list is written inside the system's object, so without a system it is left
// out along with the rest.
QJsonValue System(const ExtentCoordinateSystem& extent) {
    if (!extent.system) return QJsonValue::Null;
    const CoordinateSystem& system = *extent.system;
    QJsonArray reprojectedFrom;
    // A system without an authority code gets null rather than an empty string, here and for the
    // main system below.
    for (const CoordinateSystem& from : extent.reprojectedFrom) {
        reprojectedFrom.append(QJsonObject{
            {QStringLiteral("name"), from.name},
            {QStringLiteral("code"), from.authority.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                              : QJsonValue(from.authority)}});
    }
    return QJsonObject{
        {QStringLiteral("name"), system.name},
        {QStringLiteral("code"),
         system.authority.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(system.authority)},
        {QStringLiteral("unit"), system.unit},
        {QStringLiteral("angular"), system.isAngular()},
        {QStringLiteral("reprojectedFrom"), reprojectedFrom},
    };
}

// The lines Apply writes under the system's own caption.
QJsonArray Notes(const HeadlessSession& session) {
    // Empty lines are skipped in both texts, so that a blank line in one of them can't upset the
    // comparison from the front.
    QStringList lines =
        session.controls().caption(Control::lblCoordinateSystem).split(u'\n', Qt::SkipEmptyParts);
    // The caption's own lines (the system, then Z and M) come first.
    for (const QString& line :
         CoordinateSystemCaption(session.system()).split(u'\n', Qt::SkipEmptyParts)) {
        // Lines are dropped only while they match in order. A label of A, B, C with the caption A,
        // B leaves C; if the first line already differs, all of the label's lines are kept as
        // notes.
        if (lines.isEmpty() || lines.front() != line) break;
        lines.removeFirst();
    }
    return QJsonArray::fromStringList(lines);
}

// Only a missing range gives null: one from 0 to 0 is still written as an object.
QJsonValue Range(const std::optional<ValueRange>& range) {
    if (!range) return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("min"), range->min}, {QStringLiteral("max"), range->max}};
}

}  // namespace

QByteArray AnalysisJson(const HeadlessSession& session) {
    const HeadlessControls& controls = session.controls();
    const AnalysisState& state = session.state();
    // QJsonObject keeps its keys sorted, so the output is in alphabetical order whatever the order
    // here. The extent comes from the boxes and the buffered extent from the state, which is why
    // the two can differ.
    const QJsonObject analysis{
        {QStringLiteral("sources"), state.varSources},
        {QStringLiteral("extent"), Bounds(Figure(controls, Control::txtMinX, false),
                                          Figure(controls, Control::txtMinY, false),
                                          Figure(controls, Control::txtMaxX, false),
                                          Figure(controls, Control::txtMaxY, false))},
        {QStringLiteral("buffer"), Buffer(controls)},
        {QStringLiteral("bufferedExtent"),
         Bounds(state.dblMinX, state.dblMinY, state.dblMaxX, state.dblMaxY)},
        {QStringLiteral("accuracy"), state.dblAccuracy},
        {QStringLiteral("precision"), state.dblPrecision},
        {QStringLiteral("domain"), Bounds(Figure(controls, Control::lblMinXDomain, true),
                                          Figure(controls, Control::lblMinYDomain, true),
                                          Figure(controls, Control::lblMaxXDomain, true),
                                          Figure(controls, Control::lblMaxYDomain, true))},
        {QStringLiteral("fits"), session.fits()},
        {QStringLiteral("warning"),
         session.fits() ? QJsonValue(QJsonValue::Null) : QJsonValue(session.warning())},
        {QStringLiteral("coordinateSystem"), System(session.system())},
        {QStringLiteral("z"), Range(session.system().ranges.z)},
        {QStringLiteral("m"), Range(session.system().ranges.m)},
        {QStringLiteral("notes"), Notes(session)},
        {QStringLiteral("gdalLayerOptions"), session.layerOptions()},
    };
    // The indented form ends with a line feed of its own, so the caller adds none.
    return QJsonDocument(analysis).toJson(QJsonDocument::Indented);
}

}  // namespace tarvik::cli
