#pragma once

#include <QFrame>
#include <vector>

#include "analysis/diagram_geometry.h"

namespace tarvik {

// Picture1: a white surface in a sunken border that keeps what was drawn on
// it until it is cleared, repainting it from the list of rectangles.
class PictureBox : public QFrame {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr);

    void clear();
    void addRectangle(const DiagramRect& rect);
    const std::vector<DiagramRect>& rectangles() const { return rectangles_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<DiagramRect> rectangles_;
};

}  // namespace tarvik
