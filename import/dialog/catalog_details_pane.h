#pragma once

// What the dialog knows of the selected item: kind, format, geometry type,
// feature count, coordinate system with its code and unit, a raster's grid
// and the extent, or why it could not be read. Rows that do not apply to
// the item are hidden; a file geodatabase feature class also shows the grid
// it stores its coordinates on; the pane scrolls when large fonts overfill it.

#include <QScrollArea>
#include <array>

#include "import/catalog/catalog.h"

class QGridLayout;
class QLabel;

namespace tarvik::import {

class CatalogDetailsPane : public QScrollArea {
    Q_OBJECT

  public:
    explicit CatalogDetailsPane(QWidget* parent = nullptr);

    // `kindName` is the kind the list shows for the item, so that both say the same.
    void showDetails(const catalog::Details& details, const QString& kindName = {});
    void showFailure(const QString& description);
    // While the details are read.
    void showReading();
    void clear();

    // As wide as the widest value needs: the pane scrolls only up and down.
    QSize minimumSizeHint() const override;

  private:
    void setValue(QLabel* value, const QString& text);
    void setMessage(const QString& text);
    void showFilledRows();
    std::array<QLabel*, 15> values() const;

    QGridLayout* rows_;
    QLabel* kind_;
    QLabel* format_;
    QLabel* geometryType_;
    QLabel* featureCount_;
    QLabel* coordinateSystem_;
    QLabel* coordinateSystemCode_;
    QLabel* unit_;
    QLabel* gridSize_;
    QLabel* cellSize_;
    QLabel* extent_;
    // A feature class's grid.
    QLabel* storageOrigin_;
    QLabel* storageResolution_;
    QLabel* storageZ_;
    QLabel* storageM_;
    QLabel* storageHighPrecision_;
    QLabel* message_;
};

}  // namespace tarvik::import
