#include "import/commands/extent_commands.h"

#include <QStringList>
#include <algorithm>

#include "analysis/display_text.h"
#include "analysis/failure.h"
#include "analysis/number_text.h"
#include "analysis/placeholders.h"

namespace tarvik::import {
namespace {

using catalog::Extent;
using catalog::Pick;
using catalog::PickKind;

const QString kLayerFileTitle = QStringLiteral(
    "Why would you want to select a layer file (only stores pointers to data)?\r\n"
    "Please slect a file that stores spatial data!");

void ShowLayerFileNotice(Controls& controls, const Pick& pick) {
    controls.messageBox(DisplayText(pick.layerText), kLayerFileTitle, MessageButtons::Ok,
                        MessageIcon::Information);
}

void ShowWrongDatatype(Controls& controls) {
    controls.messageBox(QStringLiteral("Exception on datatype"),
                        QStringLiteral("Try a different datatype!"), MessageButtons::Ok,
                        MessageIcon::Error);
}

// How Add treats each extent box, in the order the boxes are handled.
struct WideningRule {
    Control box;
    double Extent::*bound;
    bool isMinimum;  // a minimum widens downwards, a maximum upwards
};

constexpr WideningRule kWideningRules[] = {
    {Control::txtMinX, &Extent::minX, true},
    {Control::txtMaxX, &Extent::maxX, false},
    {Control::txtMinY, &Extent::minY, true},
    {Control::txtMaxY, &Extent::maxY, false},
};

void WidenBox(Controls& controls, const WideningRule& rule, double bound) {
    const QString text = controls.text(rule.box);
    if (text == PlaceholderText(rule.box)) {
        controls.setText(rule.box, NumberToText(bound));
        return;
    }
    // No numeric test first: a box holding letters ends the Add here.
    const double current = TextToNumber(text);
    const bool grows = rule.isMinimum ? current > bound : current < bound;
    if (grows) controls.setText(rule.box, NumberToText(bound));
}

struct PickedDataset {
    QString catalogText;  // as shown
    QString picked;       // as it opens
    catalog::DatasetExtent read;
};

// The picked dataset and its extent in `planIn` (the data's own system when
// nothing); nothing when the pick is no dataset (its message is shown) or
// the read was cancelled. The extent is read before anything is asked, so a
// dataset without one fails first.
std::optional<PickedDataset> ReadPickedDataset(Controls& controls, DatasetReader& reader,
                                               const QString& picked,
                                               const std::optional<CoordinateSystem>& planIn) {
    const Pick pick = reader.Identify(picked);
    switch (pick.kind) {
        case PickKind::LayerFile:
            ShowLayerFileNotice(controls, pick);
            return std::nullopt;
        case PickKind::Other:
            ShowWrongDatatype(controls);
            return std::nullopt;
        case PickKind::Dataset:
            break;
    }
    std::optional<catalog::DatasetExtent> read;
    try {
        read = reader.ReadExtent(picked, planIn);
    } catch (const Failure& failure) {
        if (failure.number() != failure_number::kExceptionOnDataset) throw;
        // The fixed text first, then which item it was and why.
        throw Failure(failure.number(),
                      failure.description() +
                          QStringLiteral("\r\n\r\n%1 holds no spatial extent: it is a table or "
                                         "another dataset without geometry.")
                              .arg(DisplayText(pick.catalogText)));
    }
    if (!read) return std::nullopt;
    // The real name served to open the data; from here on it is only shown.
    return PickedDataset{DisplayText(pick.catalogText), picked, std::move(*read)};
}

QString SystemNames(const std::vector<CoordinateSystem>& systems) {
    QStringList names;
    for (const CoordinateSystem& system : systems) names << CoordinateSystemName(system);
    return names.join(QStringLiteral(" and "));
}

// "\r\nPROJ transforms it by ...", one line for each operation.
QString OperationLines(const std::vector<CoordinateOperation>& operations) {
    QString lines;
    for (const CoordinateOperation& operation : operations)
        lines += QStringLiteral("\r\nPROJ transforms it by ") + CoordinateOperationText(operation);
    return lines;
}

// Data in other systems were read vertex by vertex into the extent's; only
// the user's Reproject lets them in, told how PROJ transforms them.
bool UserAcceptsReprojection(const PickedDataset& dataset, Controls& controls) {
    const catalog::DatasetExtent& read = dataset.read;
    if (read.reprojectedFrom.empty() || !read.system) return true;
    const QString text =
        QStringLiteral(
            "The extent is planned in %1, but %2 is in %3.%4\r\n"
            "Reproject it into %1? Its extent is then that of every vertex transformed.")
            .arg(CoordinateSystemName(*read.system), dataset.catalogText,
                 SystemNames(read.reprojectedFrom), OperationLines(read.operations));
    return controls.messageBox(text, QStringLiteral("Coordinate Systems Differ"),
                               MessageButtons::ReprojectCancel,
                               MessageIcon::Warning) == MessageAnswer::Ok;
}

void AddSystems(std::vector<CoordinateSystem>& into, const std::vector<CoordinateSystem>& more,
                DatasetReader& reader) {
    for (const CoordinateSystem& system : more) {
        const bool known = std::any_of(into.begin(), into.end(), [&](const CoordinateSystem& s) {
            return reader.SameSystem(s, system);
        });
        if (!known) into.push_back(system);
    }
}

Extent Union(const Extent& one, const Extent& other) {
    return {std::min(one.minX, other.minX), std::min(one.minY, other.minY),
            std::max(one.maxX, other.maxX), std::max(one.maxY, other.maxY)};
}

void WriteExtent(Controls& controls, const Extent& extent) {
    controls.setText(Control::txtMinX, NumberToText(extent.minX));
    controls.setText(Control::txtMaxX, NumberToText(extent.maxX));
    controls.setText(Control::txtMinY, NumberToText(extent.minY));
    controls.setText(Control::txtMaxY, NumberToText(extent.maxY));
}

}  // namespace

void cmdImport_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                     CatalogPicker& picker, DatasetReader& reader) {
    if (const std::optional<QString> picked = picker.DoModalOpen()) {
        ImportEnvelope(state, system, controls, reader, *picked);
    }
}

void ImportEnvelope(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                    DatasetReader& reader, const QString& picked) {
    // A new extent starts in the data's own system, unless the user chose one.
    const std::optional<CoordinateSystem> planIn =
        system.chosen ? system.system : std::optional<CoordinateSystem>();
    const std::optional<PickedDataset> dataset =
        ReadPickedDataset(controls, reader, picked, planIn);
    if (!dataset || !UserAcceptsReprojection(*dataset, controls)) return;
    if (state.blnExtentLoaded &&
        controls.messageBox(QStringLiteral("This will overwrite all previously loaded extents!"),
                            QStringLiteral("Overwrite Warning"), MessageButtons::OkCancel,
                            MessageIcon::None) == MessageAnswer::Cancel) {
        return;
    }
    WriteExtent(controls, dataset->read.extent);
    state.varSources = dataset->catalogText;
    system = ExtentCoordinateSystem{true,
                                    dataset->read.system,
                                    system.chosen,
                                    dataset->read.reprojectedFrom,
                                    {dataset->picked},
                                    dataset->read.ranges,
                                    dataset->read.operations};
    ShowCoordinateSystem(system, controls);
}

void cmdAdd_Click(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                  CatalogPicker& picker, DatasetReader& reader) {
    if (const std::optional<QString> picked = picker.DoModalOpen()) {
        AddEnvelope(state, system, controls, reader, *picked);
    }
    // Whatever the dialog gave, unless a failure ended the click above.
    state.blnExtentLoaded = true;
}

void AddEnvelope(AnalysisState& state, ExtentCoordinateSystem& system, Controls& controls,
                 DatasetReader& reader, const QString& picked) {
    const std::optional<PickedDataset> dataset =
        ReadPickedDataset(controls, reader, picked, system.system);
    if (!dataset || !UserAcceptsReprojection(*dataset, controls)) return;
    for (const WideningRule& rule : kWideningRules) {
        WidenBox(controls, rule, dataset->read.extent.*rule.bound);
    }
    if (state.varSources == kUnknownSources) {
        state.varSources = dataset->catalogText;
    } else {
        state.varSources += QStringLiteral(", ") + dataset->catalogText;
    }
    // An extent of no known system takes the first one added to it.
    if (!system.system) system.system = dataset->read.system;
    AddSystems(system.reprojectedFrom, dataset->read.reprojectedFrom, reader);
    AddOperations(system.operations, dataset->read.operations);
    system.sources << dataset->picked;
    // A dataset without Z or M keeps the ranges of those that have them.
    system.ranges = RangesUnion(system.ranges, dataset->read.ranges);
    system.fromData = true;
    ShowCoordinateSystem(system, controls);
}

void cmdCoordinateSystem_Click(ExtentCoordinateSystem& system, Controls& controls,
                               SystemPicker& picker, DatasetReader& reader) {
    const std::optional<CoordinateSystem> chosen = picker.PickSystem(system.system);
    if (!chosen) return;
    const bool same = system.system && reader.SameSystem(*system.system, *chosen);
    if (system.fromData && !system.sources.isEmpty() && !same) {
        const QString text =
            QStringLiteral(
                "Reproject the extent into %1? Its data are read again, every vertex "
                "transformed.")
                .arg(CoordinateSystemName(*chosen));
        if (controls.messageBox(text, QStringLiteral("Coordinate System"),
                                MessageButtons::ReprojectCancel,
                                MessageIcon::Information) != MessageAnswer::Ok) {
            return;
        }
        // Every source read again before anything changes: a failure or a
        // Cancel leaves the extent as it was.
        std::optional<Extent> merged;
        std::vector<CoordinateSystem> reprojectedFrom;
        std::vector<CoordinateOperation> operations;
        ZmRanges ranges;
        for (const QString& source : system.sources) {
            const std::optional<catalog::DatasetExtent> read = reader.ReadExtent(source, chosen);
            if (!read) return;
            merged = merged ? Union(*merged, read->extent) : read->extent;
            AddSystems(reprojectedFrom, read->reprojectedFrom, reader);
            AddOperations(operations, read->operations);
            ranges = RangesUnion(ranges, read->ranges);
        }
        WriteExtent(controls, *merged);
        system.reprojectedFrom = std::move(reprojectedFrom);
        system.operations = std::move(operations);
        system.ranges = ranges;
    }
    system.system = chosen;
    system.chosen = true;
    ShowCoordinateSystem(system, controls);
}

}  // namespace tarvik::import
