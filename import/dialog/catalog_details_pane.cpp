/*
 * Shows the details of one catalog item as rows of caption and value, or a single message in their
 * place. The constructor builds all the rows once; afterwards only texts and visibility change.
 * Each of the show methods starts with clear(), so nothing of the previous item remains. Values
 * are then set as text, and a row's visibility is derived from whether its text is empty, which
 * takes a call of showFilledRows() after the last change. A number that cannot be written as text
 * puts the failure's description in a row instead of reaching the caller.
 */
#include "import/dialog/catalog_details_pane.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>

#include "analysis/failure.h"
#include "analysis/number_text.h"

namespace tarvik::import {
namespace {

// A value a screen reader reads as its text, with the field's name as its
// description and a labelled-by relation to the row's caption.
QLabel* ValueLabel(QWidget* parent, QGridLayout* rows, const char* objectName,
                   const QString& field) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAccessibleDescription(field);
    label->setWordWrap(true);
    auto* caption = new QLabel(field + u':', parent);
    caption->setBuddy(label);
    // Keeps the caption beside the first line of a value that wraps.
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Read before either widget is added, since adding the caption raises the count and the value
    // would land a row lower.
    const int row = rows->rowCount();
    rows->addWidget(caption, row, 0);
    rows->addWidget(label, row, 1);
    return label;
}

QString ExtentText(const catalog::Extent& extent) {
    return QStringLiteral("X %1 to %2\nY %3 to %4")
        .arg(NumberToText(extent.minX), NumberToText(extent.maxX), NumberToText(extent.minY),
             NumberToText(extent.maxY));
}

// Columns come first: 400 columns and 300 rows read "400 by 300 cells".
QString GridSizeText(const catalog::RasterGrid& grid) {
    return QStringLiteral("%1 by %2 cells").arg(grid.columns).arg(grid.rows);
}

QString CellSizeText(const catalog::RasterGrid& grid, const QString& unit) {
    const QString text =
        QStringLiteral("%1 by %2").arg(NumberToText(grid.cellWidth), NumberToText(grid.cellHeight));
    return unit.isEmpty() ? text : text + u' ' + unit;
}

// The step of an axis and its tolerance: "0.001, tolerance 0.01".
QString StepText(const check::AxisGrid& axis) {
    // The scale is cells per unit, so 1000 gives a step of 0.001; a scale of 0 or less shows a
    // step of 0 instead of being divided by.
    return QObject::tr("%1, tolerance %2")
        .arg(NumberToText(axis.scale > 0 ? 1 / axis.scale : 0), NumberToText(axis.tolerance));
}

QString ValueGridText(const check::AxisGrid& axis) {
    return QObject::tr("origin %1, resolution %2").arg(NumberToText(axis.origin), StepText(axis));
}

// `widget` must be in `rows`; the position is looked up each time, so no row numbers need keeping
// in step with the constructor.
int RowOf(const QGridLayout& rows, QWidget* widget) {
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    rows.getItemPosition(rows.indexOf(widget), &row, &column, &rowSpan, &columnSpan);
    return row;
}

// Data with coordinates, as opposed to a folder, a container or a plain file.
bool HasCoordinates(const catalog::Details& details) {
    // Any one of these is enough, so a dataset with an extent but no coordinate system still
    // counts.
    return details.extent || details.grid || !details.geometryType.isEmpty() ||
           !details.coordinateSystem.isEmpty();
}

}  // namespace

// The order of the ValueLabel calls is the order of the rows on screen, as each takes the next
// free one. The closing clear() needs every label and the message to exist, and hides them all
// until there is something to show.
CatalogDetailsPane::CatalogDetailsPane(QWidget* parent)
    : QScrollArea(parent), rows_(new QGridLayout) {
    // The labels get this parent explicitly, because the grid belongs to no widget until it is
    // added to the content's layout below.
    auto* content = new QWidget;
    kind_ = ValueLabel(content, rows_, "detailsKind", tr("Kind"));
    format_ = ValueLabel(content, rows_, "detailsFormat", tr("Format"));
    geometryType_ = ValueLabel(content, rows_, "detailsGeometryType", tr("Geometry"));
    featureCount_ = ValueLabel(content, rows_, "detailsFeatureCount", tr("Features"));
    coordinateSystem_ =
        ValueLabel(content, rows_, "detailsCoordinateSystem", tr("Coordinate system"));
    coordinateSystemCode_ = ValueLabel(content, rows_, "detailsCoordinateSystemCode", tr("Code"));
    unit_ = ValueLabel(content, rows_, "detailsUnit", tr("Unit"));
    gridSize_ = ValueLabel(content, rows_, "detailsGridSize", tr("Raster size"));
    cellSize_ = ValueLabel(content, rows_, "detailsCellSize", tr("Cell size"));
    extent_ = ValueLabel(content, rows_, "detailsExtent", tr("Extent"));
    storageOrigin_ = ValueLabel(content, rows_, "detailsStorageOrigin", tr("Grid origin"));
    storageResolution_ = ValueLabel(content, rows_, "detailsStorageResolution", tr("Resolution"));
    storageZ_ = ValueLabel(content, rows_, "detailsStorageZ", tr("Z grid"));
    storageM_ = ValueLabel(content, rows_, "detailsStorageM", tr("M grid"));
    storageHighPrecision_ =
        ValueLabel(content, rows_, "detailsStorageHighPrecision", tr("High precision"));
    // One line per axis, never broken further.
    extent_->setWordWrap(false);
    // Kept outside the grid and out of values(), so showFilledRows() never touches it;
    // setMessage() alone shows and hides it.
    message_ = new QLabel(content);
    message_->setObjectName(QStringLiteral("detailsMessage"));
    message_->setAccessibleDescription(tr("Details"));
    message_->setWordWrap(true);
    auto* layout = new QVBoxLayout(content);
    rows_->setColumnStretch(1, 1);
    layout->addLayout(rows_);
    layout->addWidget(message_);
    // Takes up the spare height, so that a few rows stay at the top of a tall pane.
    layout->addStretch();
    setWidget(content);
    // The content follows the viewport's width, which makes long values wrap. With the horizontal
    // bar off, a pane narrower than the content's minimum would cut it, hence minimumSizeHint().
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Details"));
    clear();
}

void CatalogDetailsPane::showDetails(const catalog::Details& details, const QString& kindName) {
    clear();
    setValue(kind_, kindName.isEmpty() ? details.kind : kindName);
    setValue(format_, details.format);
    setValue(geometryType_, details.geometryType);
    // A count of 0 is shown as "0"; only an absent count leaves the row hidden.
    if (details.featureCount) setValue(featureCount_, QString::number(*details.featureCount));
    const bool hasCoordinates = HasCoordinates(details);
    // "unknown" is for data that has coordinates; for a folder or a plain file the text stays
    // empty and the row hidden.
    setValue(coordinateSystem_, details.coordinateSystem.isEmpty() && hasCoordinates
                                    ? tr("unknown")
                                    : details.coordinateSystem);
    setValue(coordinateSystemCode_, details.coordinateSystemCode);
    setValue(unit_, details.coordinateSystemUnit);
    if (details.grid) {
        setValue(gridSize_, GridSizeText(*details.grid));
        // A cell width that is zero, negative or NaN fails the comparison and leaves the row
        // hidden, without a failure.
        try {
            if (details.grid->cellWidth > 0)
                setValue(cellSize_, CellSizeText(*details.grid, details.coordinateSystemUnit));
        } catch (const Failure& failure) {  // a size that is not finite
            setValue(cellSize_, failure.description());
        }
    }
    if (details.extent) {
        try {
            // The text is complete before it is set, so a failure leaves no half-written extent.
            QString text = ExtentText(*details.extent);
            // The file's own record of it, which its writers may have left stale.
            if (details.extentAsStored) text += u'\n' + tr("(as stored in the file)");
            setValue(extent_, text);
        } catch (const Failure& failure) {  // a bound that is not finite
            setValue(extent_, failure.description());
        }
    }
    if (details.storageGrid) {
        const check::CheckGrid& grid = *details.storageGrid;
        // One handler serves several rows: if the M grid fails, the resolution and Z rows already
        // set stay, and the description replaces the origin's text.
        try {
            setValue(storageOrigin_,
                     QStringLiteral("X %1, Y %2")
                         .arg(NumberToText(grid.x.origin), NumberToText(grid.y.origin)));
            setValue(storageResolution_, StepText(grid.x));
            if (grid.z) setValue(storageZ_, ValueGridText(*grid.z));
            if (grid.m) setValue(storageM_, ValueGridText(*grid.m));
        } catch (const Failure& failure) {  // a value that is not finite
            setValue(storageOrigin_, failure.description());
        }
        // Outside the try block, so it is shown even when a number above failed.
        setValue(storageHighPrecision_, grid.highPrecision ? tr("Yes") : tr("No"));
    }
    showFilledRows();
}

void CatalogDetailsPane::showReading() {
    clear();
    setMessage(tr("Reading..."));
}

void CatalogDetailsPane::showFailure(const QString& description) {
    clear();
    setMessage(description);
}

// The texts must be emptied before showFilledRows(), which hides rows by their text.
void CatalogDetailsPane::clear() {
    for (QLabel* label : values()) setValue(label, {});
    showFilledRows();
    setMessage({});
}

// Every label of the grid must be listed: one left out would keep the previous item's text and
// stay visible. The size must match the list, since a larger one would add null pointers that
// clear() dereferences.
std::array<QLabel*, 15> CatalogDetailsPane::values() const {
    return {kind_,         format_,           geometryType_,
            featureCount_, coordinateSystem_, coordinateSystemCode_,
            unit_,         gridSize_,         cellSize_,
            extent_,       storageOrigin_,    storageResolution_,
            storageZ_,     storageM_,         storageHighPrecision_};
}

// Changes the text only; the row appears or disappears at the next showFilledRows().
void CatalogDetailsPane::setValue(QLabel* value, const QString& text) { value->setText(text); }

// With horizontal scrolling off, the width must hold the content's minimum, the vertical bar and
// the frame on both sides: 200, 16 and a frame of 0 give 216. The height stays the scroll area's
// own, since the content can scroll that way.
QSize CatalogDetailsPane::minimumSizeHint() const {
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    return {widget()->minimumSizeHint().width() + scrollBar + 2 * frameWidth(),
            QScrollArea::minimumSizeHint().height()};
}

void CatalogDetailsPane::showFilledRows() {
    // A grid rather than a form layout: Qt 6.4's QFormLayout writes past
    // its buffers measuring hidden rows.
    for (QLabel* value : values()) {
        // Taken from the text and not from the label's current visibility, which is also false
        // while the pane itself is hidden.
        const bool shown = !value->text().isEmpty();
        value->setVisible(shown);
        if (QLayoutItem* caption = rows_->itemAtPosition(RowOf(*rows_, value), 0))
            caption->widget()->setVisible(shown);
    }
    // Hiding or showing rows can change the content's minimum width, so the surrounding layout has
    // to ask for minimumSizeHint() again.
    updateGeometry();
}

// An empty text hides the label, so that it takes no space below the rows.
void CatalogDetailsPane::setMessage(const QString& text) {
    message_->setVisible(!text.isEmpty());
    message_->setText(text);
}

}  // namespace tarvik::import
