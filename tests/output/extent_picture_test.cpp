#include "output/extent_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

namespace tarvik {
namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kUnpainted = qRgb(200, 40, 40);

// The pixel column (or row) that a position in pixels lies in.
int PixelOf(double position) { return static_cast<int>(std::floor(position)); }

// The outline expected on screen: first and last pixel column and row.
struct Box {
    int left;
    int right;
    int top;
    int bottom;

    bool hasOnOutline(int x, int y) const {
        const bool onSide = (x == left || x == right) && y >= top && y <= bottom;
        const bool onTopOrBottom = (y == top || y == bottom) && x >= left && x <= right;
        return onSide || onTopOrBottom;
    }
};

QImage Paint(const std::vector<DiagramRect>& rects) {
    QImage image(kPictureSidePx, kPictureSidePx, QImage::Format_RGB32);
    image.fill(kUnpainted);
    QPainter painter(&image);
    PaintExtentPicture(painter, rects);
    return image;
}

// Pixels that differ from white with the boxes' outlines in black, a few
// of them spelled out.
std::string Differences(const QImage& image, const std::vector<Box>& boxes) {
    std::string found;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            bool black = false;
            for (const Box& box : boxes) black = black || box.hasOnOutline(x, y);
            if (image.pixel(x, y) == (black ? kBlack : kWhite)) continue;
            if (++count <= 8) {
                found += QStringLiteral("(%1,%2) should be %3; ")
                             .arg(x)
                             .arg(y)
                             .arg(black ? QStringLiteral("black") : QStringLiteral("white"))
                             .toStdString();
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " wrong pixels: " + found;
}

struct PictureCase {
    const char* name;
    std::vector<DiagramRect> rects;
    std::vector<Box> expected;
};

class ExtentPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ExtentPictureTest, PaintsWhiteSurfaceWithBlackOutlines) {
    EXPECT_EQ(Differences(Paint(GetParam().rects), GetParam().expected), "");
}

// The example extent: 1,000,000 units wide and high at accuracy 0.001.
const DiagramRect kMillionWide{1146, 1146, 1998, 1998};
// Its sides at 1146.0 / 15 = 76.4 px and (1146.0 + 1998) / 15 = 209.6 px.
const Box kMillionWideBox{PixelOf(1146.0 / 15), PixelOf(3144.0 / 15), PixelOf(1146.0 / 15),
                          PixelOf(3144.0 / 15)};
const int kCentrePixel = PixelOf(2145.0 / 15);

INSTANTIATE_TEST_SUITE_P(
    Pictures, ExtentPictureTest,
    ::testing::Values(
        PictureCase{"MillionWideAtAccuracyOneThousandth", {kMillionWide}, {kMillionWideBox}},
        // 4290 / 15 = 286 px: the far sides lie on the surface's last pixels.
        PictureCase{"WholeDomainLiesOnTheEdges",
                    {{0, 0, 4290, 4290}},
                    {{0, kPictureSidePx - 1, 0, kPictureSidePx - 1}}},
        // 1140 / 15 = 76 and 3150 / 15 = 210 exactly: the far side stays in
        // the rectangle's own last pixel.
        PictureCase{"SidesOnPixelBoundaries",
                    {{1140, 1140, 2010, 2010}},
                    {{1140 / 15, 3150 / 15 - 1, 1140 / 15, 3150 / 15 - 1}}},
        // 1139.5 / 15 = 75.97 and 3150.5 / 15 = 210.03: half twips past
        // the boundaries.
        PictureCase{"HalfTwipCornerAsALine",
                    {{1139.5, 2145, 2011, 0}},
                    {{PixelOf(1139.5 / 15), PixelOf(3150.5 / 15), kCentrePixel, kCentrePixel}}},
        PictureCase{"ZeroSizeIsOnePoint",
                    {{2145, 2145, 0, 0}},
                    {{kCentrePixel, kCentrePixel, kCentrePixel, kCentrePixel}}},
        PictureCase{"ZeroWidthIsAVerticalLine",
                    {{2145, 1146, 0, 1998}},
                    {{kCentrePixel, kCentrePixel, kMillionWideBox.top, kMillionWideBox.bottom}}},
        PictureCase{"NegativeSizeAsSwapped", {{3144, 3144, -1998, -1998}}, {kMillionWideBox}},
        // Sides at -15 / 15 = -1 px and 4305 / 15 = 287 px, both outside.
        PictureCase{"LargerThanTheSurfaceIsClippedAway", {{-15, -15, 4320, 4320}}, {}},
        // The widest size the diagram can hold, about 500,579 times the side.
        PictureCase{"WidestRectangleIsClippedAway",
                    {{2145 - 2147483646 / 2.0, 2145 - 2147483646 / 2.0, 2147483646, 2147483646}},
                    {}},
        PictureCase{"EveryRectangleKept",
                    {kMillionWide, {2145, 2145, 0, 0}},
                    {kMillionWideBox, {kCentrePixel, kCentrePixel, kCentrePixel, kCentrePixel}}},
        PictureCase{"NoRectanglesAllWhite", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtentPictureGeometryTest, ExampleExtentGivesTheRectanglePainted) {
    // 10^9 storage units / 2^31 * 4290 = 1997.69, so w = 1998 and Left = 2145 - 999.
    EXPECT_EQ(ComputeDiagramRect(0, 0, 1e6, 1e6, 1000), kMillionWide);
    EXPECT_EQ(ComputeDiagramRect(1e6, 1e6, 0, 0, 1000), (DiagramRect{3144, 3144, -1998, -1998}));
}

TEST(ExtentPictureClipTest, PaintsOnlyInsideTheSurface) {
    // The surface sits inside a 2-px frame, as in a picture box with a border.
    const int frame = 2;
    QImage image(kPictureSidePx + 2 * frame, kPictureSidePx + 2 * frame, QImage::Format_RGB32);
    image.fill(kUnpainted);
    {
        QPainter painter(&image);
        painter.translate(frame, frame);
        PaintExtentPicture(painter, {{-15, -15, 4320, 4320}, {0, 0, 4290, 4290}});
    }
    const int last = image.width() - 1;
    for (int i = 0; i <= last; ++i) {
        for (const QPoint& border :
             {QPoint(i, 0), QPoint(i, 1), QPoint(i, last - 1), QPoint(i, last), QPoint(0, i),
              QPoint(1, i), QPoint(last - 1, i), QPoint(last, i)}) {
            ASSERT_EQ(image.pixel(border), kUnpainted)
                << "painted the frame at " << border.x() << "," << border.y();
        }
    }
    EXPECT_EQ(image.pixel(frame, frame + 100), kBlack);
    EXPECT_EQ(image.pixel(frame + kPictureSidePx - 1, frame + 100), kBlack);
    EXPECT_EQ(image.pixel(frame + 100, frame + 100), kWhite);
}

}  // namespace
}  // namespace tarvik
