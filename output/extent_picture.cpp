#include "extent_picture.h"

#include <QLine>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace tarvik {
namespace {

// The pixels that a span of twips covers, as the first and the last column
// (or row). An edge on a pixel boundary belongs to the pixel after it, so a
// span of the whole side runs from the first pixel to the last; a span of
// no length still covers the one pixel it lies in (a cosmetic line of no
// length paints that pixel).
struct PixelSpan {
    int first;
    int last;
};

PixelSpan CoveredPixels(double start, std::int32_t length) {
    constexpr double twipsPerPixel = kTwipsPerPixel;
    const double from = std::min(start, start + length) / twipsPerPixel;
    const double to = std::max(start, start + length) / twipsPerPixel;
    const int first = static_cast<int>(std::floor(from));
    return {first, std::max(first, static_cast<int>(std::ceil(to)) - 1)};
}

void PaintOutline(QPainter& painter, const DiagramRect& rect) {
    const PixelSpan x = CoveredPixels(rect.left, rect.width);
    const PixelSpan y = CoveredPixels(rect.top, rect.height);
    const QPoint topLeft(x.first, y.first);
    const QPoint topRight(x.last, y.first);
    const QPoint bottomRight(x.last, y.last);
    const QPoint bottomLeft(x.first, y.last);
    const QLine sides[] = {{topLeft, topRight},
                           {topRight, bottomRight},
                           {bottomRight, bottomLeft},
                           {bottomLeft, topLeft}};
    painter.drawLines(sides, 4);
}

}  // namespace

void PaintExtentPicture(QPainter& painter, const std::vector<DiagramRect>& rects) {
    const QRect surface(0, 0, kPictureSidePx, kPictureSidePx);
    painter.save();
    painter.setClipRect(surface, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(surface, Qt::white);

    QPen pen(Qt::black, 1, Qt::SolidLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const DiagramRect& rect : rects) PaintOutline(painter, rect);
    painter.restore();
}

}  // namespace tarvik
