#pragma once

// What the dialog knows of the selected item: kind, format, geometry type,
// feature count, coordinate system and extent, or why it could not be read.

#include <QWidget>

#include "import/catalog/catalog.h"

class QLabel;

namespace tarvik::import {

class CatalogDetailsPane : public QWidget {
    Q_OBJECT

  public:
    explicit CatalogDetailsPane(QWidget* parent = nullptr);

    void showDetails(const catalog::Details& details);
    void showFailure(const QString& description);
    void clear();

  private:
    QLabel* kind_;
    QLabel* format_;
    QLabel* geometryType_;
    QLabel* featureCount_;
    QLabel* coordinateSystem_;
    QLabel* extent_;
    QLabel* message_;
};

}  // namespace tarvik::import
