#pragma once

// One feature drawn over the cells of its grid: its lines and rings as read
// and as stored, each vertex marked, so that the user sees what snapping
// does to it. The painting is a function of the drawing alone.

#include <QColor>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <optional>
#include <vector>

#include "check/check_grid.h"
#include "check/feature_check.h"

class QPainter;

namespace tarvik::import {

struct FeatureDrawing {
    std::vector<check::PartVertices> parts;
    check::AxisGrid x;  // the grid lines
    check::AxisGrid y;
    // Where the damage is worst: a feature wider than a few cells is drawn
    // around it, so that what snapping does shows at the scale of a cell.
    check::Vertex where;
};

inline const QColor kBeforeColour(0, 96, 208);
inline const QColor kAfterColour(208, 32, 0);
inline const QColor kGridColour(200, 200, 200);

// Data coordinates to `area`, north up, the same scale on both axes: the
// vertices before and after with a cell's margin, or, when they span more
// than a few cells, those cells around `where`.
QTransform DrawingTransform(const QRectF& area, const FeatureDrawing& drawing);

// The grid lines where they are at least a few pixels apart, then the
// feature before (circles at its vertices) and after (squares) over them.
void PaintFeatureDrawing(QPainter& painter, const QRectF& area, const FeatureDrawing& drawing);

class FeaturePicture : public QWidget {
  public:
    explicit FeaturePicture(QWidget* parent = nullptr);
    void setDrawing(std::optional<FeatureDrawing> drawing);
    const std::optional<FeatureDrawing>& drawing() const { return drawing_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<FeatureDrawing> drawing_;
};

}  // namespace tarvik::import
