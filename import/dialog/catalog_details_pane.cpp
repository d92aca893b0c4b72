#include "import/dialog/catalog_details_pane.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/failure.h"
#include "analysis/number_text.h"

namespace tarvik::import {
namespace {

QLabel* ValueLabel(QWidget* parent, const char* objectName, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Empty until an item is selected: a reader needs the name all the same.
    label->setAccessibleName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString ExtentText(const catalog::Extent& extent) {
    return QStringLiteral("X %1 to %2\nY %3 to %4")
        .arg(NumberToText(extent.minX), NumberToText(extent.maxX), NumberToText(extent.minY),
             NumberToText(extent.maxY));
}

QString GridSizeText(const catalog::RasterGrid& grid) {
    return QStringLiteral("%1 by %2 cells").arg(grid.columns).arg(grid.rows);
}

QString CellSizeText(const catalog::RasterGrid& grid, const QString& unit) {
    const QString text =
        QStringLiteral("%1 by %2").arg(NumberToText(grid.cellWidth), NumberToText(grid.cellHeight));
    return unit.isEmpty() ? text : text + u' ' + unit;
}

}  // namespace

CatalogDetailsPane::CatalogDetailsPane(QWidget* parent)
    : QWidget(parent),
      kind_(ValueLabel(this, "detailsKind", tr("Kind"))),
      format_(ValueLabel(this, "detailsFormat", tr("Format"))),
      geometryType_(ValueLabel(this, "detailsGeometryType", tr("Geometry"))),
      featureCount_(ValueLabel(this, "detailsFeatureCount", tr("Features"))),
      coordinateSystem_(ValueLabel(this, "detailsCoordinateSystem", tr("Coordinate system"))),
      coordinateSystemCode_(ValueLabel(this, "detailsCoordinateSystemCode", tr("Code"))),
      unit_(ValueLabel(this, "detailsUnit", tr("Unit"))),
      gridSize_(ValueLabel(this, "detailsGridSize", tr("Raster size"))),
      cellSize_(ValueLabel(this, "detailsCellSize", tr("Cell size"))),
      extent_(ValueLabel(this, "detailsExtent", tr("Extent"))),
      message_(ValueLabel(this, "detailsMessage", tr("Details message"))) {
    auto* form = new QFormLayout;
    form->addRow(tr("Kind:"), kind_);
    form->addRow(tr("Format:"), format_);
    form->addRow(tr("Geometry:"), geometryType_);
    form->addRow(tr("Features:"), featureCount_);
    form->addRow(tr("Coordinate system:"), coordinateSystem_);
    form->addRow(tr("Code:"), coordinateSystemCode_);
    form->addRow(tr("Unit:"), unit_);
    form->addRow(tr("Raster size:"), gridSize_);
    form->addRow(tr("Cell size:"), cellSize_);
    form->addRow(tr("Extent:"), extent_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addStretch();
}

void CatalogDetailsPane::showDetails(const catalog::Details& details) {
    clear();
    kind_->setText(details.kind);
    format_->setText(details.format);
    geometryType_->setText(details.geometryType);
    if (details.featureCount) featureCount_->setText(QString::number(*details.featureCount));
    coordinateSystem_->setText(details.coordinateSystem);
    coordinateSystemCode_->setText(details.coordinateSystemCode);
    unit_->setText(details.coordinateSystemUnit);
    if (details.grid) {
        gridSize_->setText(GridSizeText(*details.grid));
        try {
            if (details.grid->cellWidth > 0)
                cellSize_->setText(CellSizeText(*details.grid, details.coordinateSystemUnit));
        } catch (const Failure& failure) {  // a size that is not finite
            cellSize_->setText(failure.description());
        }
    }
    if (details.extent) {
        try {
            QString text = ExtentText(*details.extent);
            // The file's own record of it, which its writers may have left stale.
            if (details.extentAsStored) text += u'\n' + tr("(as stored in the file)");
            extent_->setText(text);
        } catch (const Failure& failure) {  // a bound that is not finite
            extent_->setText(failure.description());
        }
    }
}

void CatalogDetailsPane::showReading() {
    clear();
    message_->setText(QStringLiteral("Reading..."));
}

void CatalogDetailsPane::showFailure(const QString& description) {
    clear();
    message_->setText(description);
}

void CatalogDetailsPane::clear() {
    for (QLabel* label : {kind_, format_, geometryType_, featureCount_, coordinateSystem_,
                          coordinateSystemCode_, unit_, gridSize_, cellSize_, extent_, message_}) {
        label->clear();
    }
}

}  // namespace tarvik::import
