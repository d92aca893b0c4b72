/*
 * Draws one feature as read and as stored over the lines of its grid. A paint event passes the
 * drawing held by the widget to the painting function, which picks a box in data coordinates, fits
 * it into the area, then paints grid lines, the shapes before and the shapes after, in that order.
 * The transform and the grid lines both take their box from the same function, which keeps them in
 * step. A drawing without vertices leaves the area white.
 */
#include "import/dialog/feature_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvik::import {
namespace {

constexpr double kMarginPixels = 8;
// Closer grid lines would fill the picture grey.
constexpr double kMinimumCellPixels = 4;
constexpr double kMarkRadius = 3.5;
// The cells across a picture of a feature larger than its grid's cells.
constexpr double kMostCells = 16;

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    // The bound so far must stay the first argument: std::min and std::max then keep it when a
    // coordinate is NaN, so such a vertex does not spoil the box.
    void add(const check::Vertex& v) {
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
    }
    bool empty() const { return !(minX <= maxX && minY <= maxY); }
};

double Step(const check::AxisGrid& axis) { return axis.scale > 0 ? 1 / axis.scale : 0; }

Box BoxOf(const FeatureDrawing& drawing) {
    Box box;
    for (const check::PartVertices& part : drawing.parts) {
        for (const check::Vertex& v : part.before) box.add(v);
        for (const check::Vertex& v : part.after) box.add(v);
    }
    if (box.empty()) return box;
    const double cellsX = Step(drawing.x) > 0 ? (box.maxX - box.minX) / Step(drawing.x) : 0;
    const double cellsY = Step(drawing.y) > 0 ? (box.maxY - box.minY) / Step(drawing.y) : 0;
    // With a scale of 2 a step is 0.5, so a feature 10 wide spans 20 cells, and the box becomes 8
    // cells, or 4 units, each way from `where`.
    if (std::max(cellsX, cellsY) > kMostCells) {
        const double halfX = kMostCells / 2 * Step(drawing.x);
        const double halfY = kMostCells / 2 * Step(drawing.y);
        return {drawing.where.x - halfX, drawing.where.y - halfY, drawing.where.x + halfX,
                drawing.where.y + halfY};
    }
    // A cell around, so that the lines nearest the vertices show.
    const double dx = std::max(Step(drawing.x), (box.maxX - box.minX) * 0.05);
    // The 5 percent counts only on an axis without a step: up to 16 cells, it is at most 0.8 of a
    // cell.
    const double dy = std::max(Step(drawing.y), (box.maxY - box.minY) * 0.05);
    box.minX -= dx;
    box.maxX += dx;
    box.minY -= dy;
    box.maxY += dy;
    return box;
}

void PaintGridLines(QPainter& painter, const QTransform& toArea, const Box& box,
                    const check::AxisGrid& axis, bool vertical) {
    const double step = Step(axis);
    const double low = vertical ? box.minX : box.minY;
    const double high = vertical ? box.maxX : box.maxY;
    const double pixels = step * (vertical ? toArea.m11() : -toArea.m22());
    // Written as negations so that a NaN also ends here. The pixel limit bounds the number of
    // lines the loop below draws.
    if (!(step > 0) || !(pixels >= kMinimumCellPixels)) return;
    painter.setPen(QPen(kGridColour, 1));
    // Each line is computed from its index, so rounding errors do not add up. With origin 0, step
    // 0.5 and low 10.3, k starts at 21 and the first line is at 10.5.
    for (double k = std::ceil((low - axis.origin) / step); axis.origin + k * step <= high; ++k) {
        const double at = axis.origin + k * step;
        const QLineF line =
            vertical ? QLineF(at, box.minY, at, box.maxY) : QLineF(box.minX, at, box.maxX, at);
        painter.drawLine(toArea.map(line));
    }
}

void PaintPart(QPainter& painter, const QTransform& toArea, const std::vector<check::Vertex>& part,
               const QColor& colour, bool squares) {
    if (part.empty()) return;
    QPolygonF line;
    // Mapped to pixels before drawing, so line width and marks keep their size at any scale.
    for (const check::Vertex& v : part) line << toArea.map(QPointF(v.x, v.y));
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QPointF& at : line) {
        const QRectF mark(at.x() - kMarkRadius, at.y() - kMarkRadius, 2 * kMarkRadius,
                          2 * kMarkRadius);
        if (squares) {
            painter.drawRect(mark);
        } else {
            painter.drawEllipse(mark);
        }
    }
}

}  // namespace

QTransform DrawingTransform(const QRectF& area, const FeatureDrawing& drawing) {
    const Box box = BoxOf(drawing);
    if (box.empty()) return {};
    const QRectF inner =
        area.adjusted(kMarginPixels, kMarginPixels, -kMarginPixels, -kMarginPixels);
    // A vertical line on an axis without a step has no width. This floor avoids dividing by zero
    // and leaves the height to set the scale.
    const double width = std::max(box.maxX - box.minX, std::numeric_limits<double>::min());
    const double height = std::max(box.maxY - box.minY, std::numeric_limits<double>::min());
    const double scale = std::min(inner.width() / width, inner.height() / height);
    // Puts the middle of the box at the middle of the area. The y scale is negative because y
    // grows downwards on screen, hence the plus sign for `top`.
    const double left = inner.center().x() - scale * (box.minX + box.maxX) / 2;
    const double top = inner.center().y() + scale * (box.minY + box.maxY) / 2;
    return QTransform(scale, 0, 0, -scale, left, top);
}

void PaintFeatureDrawing(QPainter& painter, const QRectF& area, const FeatureDrawing& drawing) {
    painter.fillRect(area, Qt::white);
    const Box box = BoxOf(drawing);
    if (box.empty()) return;
    const QTransform toArea = DrawingTransform(area, drawing);
    painter.save();
    // When the box covers only the cells around `where`, the other vertices map outside the area.
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, false);
    PaintGridLines(painter, toArea, box, drawing.x, true);
    PaintGridLines(painter, toArea, box, drawing.y, false);
    for (const check::PartVertices& part : drawing.parts) {
        PaintPart(painter, toArea, part.before, kBeforeColour, false);
    }
    // Over the feature as read, so that a vertex that stays shows as stored.
    for (const check::PartVertices& part : drawing.parts) {
        PaintPart(painter, toArea, part.after, kAfterColour, true);
    }
    painter.restore();
}

FeaturePicture::FeaturePicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 240);
    // Qt no longer clears the background, so paintEvent must fill the whole widget, with or
    // without a drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FeaturePicture::setDrawing(std::optional<FeatureDrawing> drawing) {
    drawing_ = std::move(drawing);
    update();
}

void FeaturePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (drawing_) {
        PaintFeatureDrawing(painter, rect(), *drawing_);
    } else {
        painter.fillRect(rect(), Qt::white);
    }
}

}  // namespace tarvik::import
