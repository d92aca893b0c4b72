#include "picture_box.h"

#include <QPainter>
#include <QPen>

#include "output/extent_picture.h"

namespace tarvik {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

void PictureBox::clear() {
    rectangles_.clear();
    update();
}

void PictureBox::addRectangle(const DiagramRect& rect) {
    rectangles_.push_back(rect);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.translate(contentsRect().topLeft());
    PaintExtentPicture(painter, rectangles_);
    if (hasFocus()) {
        // A tab stop with no ring would leave a keyboard user lost on it. It
        // takes the place of the sunken border, leaving the drawing surface alone.
        painter.resetTransform();
        painter.setPen(QPen(palette().color(QPalette::Highlight), lineWidth(), Qt::SolidLine,
                            Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = lineWidth() / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
}

}  // namespace tarvik
