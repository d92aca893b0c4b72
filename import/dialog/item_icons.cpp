/*
 * Paints the icon and supplies the display name for each type of catalog item from one table.
 * LookOf() finds the row of a type, Paint() turns its shape and colour into pixmaps of two sizes,
 * and Draw() does the drawing in units of a 16 by 16 grid. A new type needs a row in the table,
 * and a new shape also a case in Draw().
 */
#include "import/dialog/item_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <iterator>

namespace tarvik::import {
namespace {

using catalog::ItemType;
using namespace Qt::StringLiterals;

enum class Shape { Folder, Cylinder, Stack, Sheet, Points, Line, Polygon, Table, Grid, Diamond };

struct Look {
    ItemType type;
    const char* name;
    Shape shape;
    QRgb colour;
};

// One row per type, in the order of ItemType.
constexpr Look kLooks[] = {
    {ItemType::Folder, "Folder", Shape::Folder, 0xe0b040},
    {ItemType::FileGeodatabase, "File geodatabase", Shape::Cylinder, 0xb06020},
    {ItemType::GeoPackage, "GeoPackage", Shape::Cylinder, 0x2f78c4},
    {ItemType::OtherContainer, "Database", Shape::Cylinder, 0x808080},
    {ItemType::FeatureDataset, "Feature dataset", Shape::Stack, 0xb06020},
    {ItemType::Schema, "Schema", Shape::Stack, 0x2f78c4},
    {ItemType::Shapefile, "Shapefile", Shape::Sheet, 0x3a9a3a},
    {ItemType::GeoJson, "GeoJSON", Shape::Sheet, 0xe07020},
    {ItemType::OtherLayer, "Vector layer", Shape::Sheet, 0x20a0a0},
    {ItemType::PointFeatureClass, "Point feature class", Shape::Points, 0xc03030},
    {ItemType::LineFeatureClass, "Line feature class", Shape::Line, 0x3060c0},
    {ItemType::PolygonFeatureClass, "Polygon feature class", Shape::Polygon, 0x3a9a3a},
    {ItemType::FeatureClass, "Feature class", Shape::Polygon, 0x808080},
    {ItemType::Table, "Table", Shape::Table, 0x606060},
    {ItemType::Raster, "Raster", Shape::Grid, 0x7050a0},
    {ItemType::LayerFile, "Layer file", Shape::Diamond, 0xa040a0},
    {ItemType::File, "File", Shape::Sheet, 0xb0b0b0},
};

// Searches by the type field, so the order of rows does not matter except for the last one, File,
// which stands in for a type without a row. The reference points into the static table and stays
// valid.
const Look& LookOf(ItemType type) {
    const auto row = std::find_if(std::begin(kLooks), std::end(kLooks),
                                  [type](const Look& look) { return look.type == type; });
    return row != std::end(kLooks) ? *row : kLooks[std::size(kLooks) - 1];
}

// Draws on a 16 by 16 grid, scaled to the pixmap.
void Draw(QPainter& p, Shape shape, const QColor& colour) {
    const QColor dark = colour.darker(160);
    // An outline one unit wide centred on a half coordinate fills whole pixels at size 16: around
    // y = 4.5 it covers 4 to 5.
    p.setPen(QPen(dark, 1));
    p.setBrush(colour);
    switch (shape) {
        case Shape::Folder:
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            break;
        case Shape::Cylinder: {
            p.drawRect(QRectF(2.5, 4, 11, 9));
            p.drawEllipse(QRectF(2.5, 10.5, 11, 4));
            // Refills the body without an outline to hide the upper arc of the bottom ellipse. The
            // side lines cover x from 2 to 3 and from 13 to 14, so a rectangle from 3 to 13 leaves
            // them alone.
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(3, 4, 10, 8.5));
            p.setPen(QPen(dark, 1));
            p.setBrush(colour.lighter(140));
            p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
            break;
        }
        case Shape::Stack:
            // Drawn from the bottom sheet (y = 9.5) up to the top one (y = 3.5), so that each
            // overlaps the one below it.
            for (int i = 2; i >= 0; --i) {
                const double y = 3.5 + 3 * i;
                p.drawPolygon(QPolygonF({QPointF(8, y), QPointF(14.5, y + 2.5), QPointF(8, y + 5),
                                         QPointF(1.5, y + 2.5)}));
            }
            break;
        case Shape::Sheet: {
            p.setBrush(Qt::white);
            p.setPen(QPen(QColor(0x707070), 1));
            p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10, 1.5), QPointF(12.5, 4),
                                     QPointF(12.5, 14.5), QPointF(3.5, 14.5)}));
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRect(QRectF(5, 7, 6, 6));
            break;
        }
        case Shape::Points:
            for (const QPointF centre : {QPointF(4, 5), QPointF(11, 4), QPointF(7, 11.5)})
                p.drawEllipse(centre, 2.5, 2.5);
            break;
        case Shape::Line:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF(
                {QPointF(1.5, 13), QPointF(5.5, 5), QPointF(10, 10), QPointF(14.5, 2.5)}));
            break;
        case Shape::Polygon:
            p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(9, 1.5), QPointF(14.5, 6),
                                     QPointF(12, 14.5), QPointF(3.5, 13)}));
            break;
        case Shape::Table:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setBrush(colour);
            p.drawRect(QRectF(1.5, 2.5, 13, 3));
            for (double y : {8.5, 11.0}) p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            // Starts at y = 5.5, under the header band, which stays undivided.
            p.drawLine(QPointF(6.5, 5.5), QPointF(6.5, 13.5));
            break;
        case Shape::Grid:
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    // An even sum gets the lighter shade: the four corners and the centre, a
                    // chequerboard.
                    p.setBrush((row + column) % 2 ? colour : colour.lighter(150));
                    // Three cells of 4.33 from 1.5 end at 14.49, about the 14.5 that other shapes
                    // reach.
                    p.drawRect(QRectF(1.5 + 4.33 * column, 1.5 + 4.33 * row, 4.33, 4.33));
                }
            }
            break;
        case Shape::Diamond:
            p.drawPolygon(
                QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
            p.setBrush(Qt::white);
            p.drawPolygon(
                QPolygonF({QPointF(8, 5), QPointF(11, 8), QPointF(8, 11), QPointF(5, 8)}));
            break;
    }
}

QIcon Paint(const Look& look) {
    QIcon icon;
    // At 32 the scale is 2, so the same coordinates serve and a one-unit line is two pixels thick.
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        // A new pixmap holds undefined pixels until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        // The table's colours have no alpha bits; fromRgb() ignores alpha and gives an opaque
        // colour, where fromRgba() would give a fully transparent one.
        Draw(painter, look.shape, QColor::fromRgb(look.colour));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon PaintItemIcon(ItemType type) { return Paint(LookOf(type)); }

QString ItemTypeName(ItemType type) { return QString::fromLatin1(LookOf(type).name); }

}  // namespace tarvik::import
