/*
 * Turns the figures of one analysis into indented JSON text for other programs. AnalysisJson
 * builds one object from the figures, and the helpers before it shape the nested values, from
 * plain bounds up to the coordinate system with the operations that led to it. The helpers share
 * no state: they take const references and return JSON by value. A part without a value is written
 * as null, so its key stays in place, while the optional check is left out altogether when not
 * given.
 */
#include "cli/analysis_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "analysis/analysis_figures.h"
#include "analysis/domain_calculation.h"
#include "analysis/layer_options.h"
#include "import/catalog/spatial_reference.h"

namespace tarvik::cli {
namespace {

// QJsonObject keeps its keys sorted, so the order of the pairs here does not reach the output. A
// bound that is infinite or not a number is written as null, since JSON has no text for it.
QJsonObject BoundsObject(const Bounds& bounds) {
    return {{QStringLiteral("minX"), bounds.minX},
            {QStringLiteral("minY"), bounds.minY},
            {QStringLiteral("maxX"), bounds.maxX},
            {QStringLiteral("maxY"), bounds.maxY}};
}

QJsonValue Buffer(const BufferDistances& buffer) {
    switch (buffer.mode) {
        case BufferMode::None:
            return QJsonValue::Null;
        case BufferMode::Isotropic:
            // One distance stands for the four sides and is taken from north; the other three are
            // not read in this mode.
            return QJsonObject{{QStringLiteral("mode"), QStringLiteral("isotropic")},
                               {QStringLiteral("distance"), buffer.north}};
        case BufferMode::Anisotropic:
            return QJsonObject{{QStringLiteral("mode"), QStringLiteral("anisotropic")},
                               {QStringLiteral("north"), buffer.north},
                               {QStringLiteral("east"), buffer.east},
                               {QStringLiteral("south"), buffer.south},
                               {QStringLiteral("west"), buffer.west}};
    }
    // Reached only with a mode outside the cases above; without a default label a compiler can
    // still warn about an unhandled enumerator.
    return QJsonValue::Null;
}

QJsonValue Code(const CoordinateSystem& system) {
    return system.authority.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(system.authority);
}

QJsonValue System(const AnalysisNotes& notes) {
    if (!notes.system) return QJsonValue::Null;
    const CoordinateSystem& system = *notes.system;
    QJsonArray reprojectedFrom;
    for (const CoordinateSystem& from : notes.reprojectedFrom) {
        reprojectedFrom.append(
            QJsonObject{{QStringLiteral("name"), from.name}, {QStringLiteral("code"), Code(from)}});
    }
    QJsonArray operations;
    for (const CoordinateOperation& operation : notes.operations) {
        // A negative accuracy means that none is known and becomes null, while 0 stays a number:
        // -1 gives null, 0 gives 0.
        operations.append(QJsonObject{
            {QStringLiteral("name"), operation.name},
            {QStringLiteral("accuracyMetres"), operation.accuracyMetres < 0
                                                   ? QJsonValue(QJsonValue::Null)
                                                   : QJsonValue(operation.accuracyMetres)},
            {QStringLiteral("ballpark"), operation.ballpark},
            {QStringLiteral("text"), CoordinateOperationText(operation)}});
    }
    // As GDAL's own tools describe a dataset's system; null for a system
    // that GDAL cannot write out.
    const std::optional<catalog::SystemDefinitionTexts> definition =
        catalog::ExportSystemDefinition(system.key);
    // Text that does not parse yields a null document, as does a missing definition. isObject
    // below is false for both, so projjson becomes null while wkt2 can still hold its text.
    const QJsonDocument projJson =
        definition ? QJsonDocument::fromJson(definition->projJson) : QJsonDocument();
    return QJsonObject{
        {QStringLiteral("name"), system.name},
        {QStringLiteral("code"), Code(system)},
        {QStringLiteral("unit"), system.unit},
        {QStringLiteral("angular"), system.isAngular()},
        {QStringLiteral("wkt2"), definition ? QJsonValue(definition->wkt2) : QJsonValue::Null},
        {QStringLiteral("projjson"),
         projJson.isObject() ? QJsonValue(projJson.object()) : QJsonValue::Null},
        {QStringLiteral("reprojectedFrom"), reprojectedFrom},
        {QStringLiteral("operations"), operations},
    };
}

QJsonValue Range(const std::optional<ValueRange>& range) {
    if (!range) return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("min"), range->min}, {QStringLiteral("max"), range->max}};
}

QJsonObject LayerOptionsByName(const AnalysisFigures& figures) {
    QJsonObject options;
    for (const LayerCreationOption& option : GdalLayerCreationOptions(figures)) {
        // A name that comes twice keeps the later value, since insert replaces it.
        options.insert(option.name, option.value);
    }
    return options;
}

}  // namespace

QByteArray AnalysisJson(const QStringList& sources, const AnalysisFigures& figures,
                        const std::optional<QJsonObject>& check,
                        const std::optional<AnalysisFigures>& optionFigures) {
    const AnalysisNotes& notes = figures.notes;
    // Only the two gdalLayerOptions entries come from here; the extent, domain and fit are still
    // those of figures. The reference avoids a copy, and both candidates outlive the call.
    const AnalysisFigures& options = optionFigures ? *optionFigures : figures;
    QJsonObject analysis{
        {QStringLiteral("sources"), QJsonArray::fromStringList(sources)},
        {QStringLiteral("extent"), BoundsObject(figures.extentRead)},
        {QStringLiteral("buffer"), Buffer(figures.buffer)},
        {QStringLiteral("bufferedExtent"), BoundsObject(figures.bufferedExtent)},
        {QStringLiteral("accuracy"), figures.accuracy},
        {QStringLiteral("precision"), figures.precision},
        {QStringLiteral("domain"), BoundsObject(figures.domain)},
        {QStringLiteral("fits"), figures.fits()},
        {QStringLiteral("warning"),
         figures.fits() ? QJsonValue(QJsonValue::Null) : QJsonValue(kInsufficientDomainWarning)},
        {QStringLiteral("coordinateSystem"), System(notes)},
        {QStringLiteral("z"), Range(notes.ranges.z)},
        {QStringLiteral("m"), Range(notes.ranges.m)},
        {QStringLiteral("notes"), QJsonArray::fromStringList(notes.lines)},
        {QStringLiteral("gdalLayerOptions"), GdalLayerOptions(options)},
        {QStringLiteral("gdalLayerOptionsByName"), LayerOptionsByName(options)},
    };
    if (check) analysis.insert(QStringLiteral("check"), *check);
    // The text is UTF-8 and ends in a line break of its own, so a caller need not add one.
    return QJsonDocument(analysis).toJson(QJsonDocument::Indented);
}

}  // namespace tarvik::cli
