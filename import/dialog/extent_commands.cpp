#include "import/dialog/extent_commands.h"

#include "analysis/display_text.h"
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
    QString catalogText;
    Extent extent;
    std::optional<CoordinateSystem> system;
    ZmRanges ranges;
};

// The picked dataset and its extent; nothing when the pick is no dataset
// (its message is shown) or the read was cancelled. The extent is read
// before anything is asked, so a dataset without one fails first.
std::optional<PickedDataset> ReadPickedDataset(Controls& controls, DatasetReader& reader,
                                               const QString& picked) {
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
    const std::optional<catalog::DatasetExtent> read = reader.ReadExtent(picked);
    if (!read) return std::nullopt;
    // The real name served to open the data; from here on it is only shown.
    return PickedDataset{DisplayText(pick.catalogText), read->extent, read->system, read->ranges};
}

// Only two known systems can differ; an extent already mixed stays so
// without asking again.
bool SystemsDiffer(const ExtentCoordinateSystem& extent, const PickedDataset& dataset,
                   DatasetReader& reader) {
    return extent.system && dataset.system && !extent.mixed &&
           !reader.SameSystem(*extent.system, *dataset.system);
}

bool UserAcceptsMixing(const ExtentCoordinateSystem& extent, const PickedDataset& dataset,
                       Controls& controls) {
    const QString text = QStringLiteral(
                             "The extent is in %1, but %2 is in %3.\r\n"
                             "Adding it mixes two coordinate systems into one extent.")
                             .arg(CoordinateSystemName(*extent.system), dataset.catalogText,
                                  CoordinateSystemName(*dataset.system));
    return controls.messageBox(text, QStringLiteral("Coordinate Systems Differ"),
                               MessageButtons::OkCancel, MessageIcon::Warning) == MessageAnswer::Ok;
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
    const std::optional<PickedDataset> dataset = ReadPickedDataset(controls, reader, picked);
    if (!dataset) return;
    if (state.blnExtentLoaded &&
        controls.messageBox(QStringLiteral("This will overwrite all previously loaded extents!"),
                            QStringLiteral("Overwrite Warning"), MessageButtons::OkCancel,
                            MessageIcon::None) == MessageAnswer::Cancel) {
        return;
    }
    const Extent& extent = dataset->extent;
    controls.setText(Control::txtMinX, NumberToText(extent.minX));
    controls.setText(Control::txtMaxX, NumberToText(extent.maxX));
    controls.setText(Control::txtMinY, NumberToText(extent.minY));
    controls.setText(Control::txtMaxY, NumberToText(extent.maxY));
    state.varSources = dataset->catalogText;
    system = ExtentCoordinateSystem{true, dataset->system, false, dataset->ranges};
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
    const std::optional<PickedDataset> dataset = ReadPickedDataset(controls, reader, picked);
    if (!dataset) return;
    const bool differs = SystemsDiffer(system, *dataset, reader);
    if (differs && !UserAcceptsMixing(system, *dataset, controls)) return;
    for (const WideningRule& rule : kWideningRules) {
        WidenBox(controls, rule, dataset->extent.*rule.bound);
    }
    if (state.varSources == kUnknownSources) {
        state.varSources = dataset->catalogText;
    } else {
        state.varSources += QStringLiteral(", ") + dataset->catalogText;
    }
    // An extent of no known system takes the first one added to it.
    if (!system.system) system.system = dataset->system;
    system.mixed = system.mixed || differs;
    // A dataset without Z or M keeps the ranges of those that have them.
    system.ranges = RangesUnion(system.ranges, dataset->ranges);
    system.fromData = true;
    ShowCoordinateSystem(system, controls);
}

}  // namespace tarvik::import
