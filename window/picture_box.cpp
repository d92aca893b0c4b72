#include "picture_box.h"

#include <QPainter>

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
}

}  // namespace tarvik
