#include "import/dialog/catalog_details_pane.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/failure.h"
#include "analysis/number_text.h"

namespace tarvik::import {
namespace {

QLabel* ValueLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString ExtentText(const catalog::Extent& extent) {
    return QStringLiteral("X %1 to %2\nY %3 to %4")
        .arg(NumberToText(extent.minX), NumberToText(extent.maxX), NumberToText(extent.minY),
             NumberToText(extent.maxY));
}

}  // namespace

CatalogDetailsPane::CatalogDetailsPane(QWidget* parent)
    : QWidget(parent),
      kind_(ValueLabel(this, "detailsKind")),
      format_(ValueLabel(this, "detailsFormat")),
      geometryType_(ValueLabel(this, "detailsGeometryType")),
      featureCount_(ValueLabel(this, "detailsFeatureCount")),
      coordinateSystem_(ValueLabel(this, "detailsCoordinateSystem")),
      extent_(ValueLabel(this, "detailsExtent")),
      message_(ValueLabel(this, "detailsMessage")) {
    auto* form = new QFormLayout;
    form->addRow(tr("Kind:"), kind_);
    form->addRow(tr("Format:"), format_);
    form->addRow(tr("Geometry:"), geometryType_);
    form->addRow(tr("Features:"), featureCount_);
    form->addRow(tr("Coordinate system:"), coordinateSystem_);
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
    if (details.extent) {
        try {
            extent_->setText(ExtentText(*details.extent));
        } catch (const Failure& failure) {  // a bound that is not finite
            extent_->setText(failure.description());
        }
    }
}

void CatalogDetailsPane::showFailure(const QString& description) {
    clear();
    message_->setText(description);
}

void CatalogDetailsPane::clear() {
    for (QLabel* label :
         {kind_, format_, geometryType_, featureCount_, coordinateSystem_, extent_, message_}) {
        label->clear();
    }
}

}  // namespace tarvik::import
