#pragma once

// The window's geometry is given in twips (1/1440 inch). The diagram's
// surface and the window's Picture1 are one square, so both are derived here
// from the picture's box rather than typed again in each place.

namespace tarvik {

// 15 twips to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel at 96 DPI; a few positions are not whole pixels.
constexpr int TwipsToPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

inline constexpr int kClientWidthTwips = 11625;
inline constexpr int kClientHeightTwips = 9045;

// Picture1's box on the window, its sunken border included.
inline constexpr int kPictureLeftTwips = 6720;
inline constexpr int kPictureTopTwips = 4200;
inline constexpr int kPictureBoxTwips = 4350;
inline constexpr int kPictureBorderTwips = 30;

// The inner drawing surface, which stands for the square of 2^31 x 2^31
// storage units: 4290 twips, 286 pixels, centred on 2145.
inline constexpr int kDiagramSideTwips = kPictureBoxTwips - 2 * kPictureBorderTwips;
inline constexpr double kDiagramCentre = kDiagramSideTwips / 2.0;
inline constexpr int kPictureSidePx = kDiagramSideTwips / kTwipsPerPixel;
static_assert(kDiagramSideTwips % kTwipsPerPixel == 0, "the surface is a whole number of pixels");

}  // namespace tarvik
