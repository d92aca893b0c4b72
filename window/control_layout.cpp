/*
 * Holds the window's controls as one compile-time table, a row each with kind, starting text,
 * place, tab index, tool tip, colours and look flags, and hands it out as a read-only view. No
 * widget is made here. Places are in twips, so a moved or widened control has to be checked
 * against its neighbours: Use Grid... starts at 4080 and is 1035 wide, ending at 5115, just short
 * of Apply at 5160, while the 1095 of Check Data would reach 5175 and overlap it. The isotropic
 * buffer box starts at 7680, inside the west box's 6120 to 8295, so showing both would make them
 * overlap; the buffer boxes start hidden.
 */
#include "control_layout.h"

#include "analysis/placeholders.h"

namespace tarvik {
namespace {

using enum ControlKind;
using B = Background;
using F = Foreground;
using namespace look;

// clang-format off
constexpr ControlLayout kLayout[] = {
    // Input band
    {Control::shpInput, FilledRectangle, "", 0, 0, 11655, 3975, kNoTabStop, nullptr, B::Blue, F::Default, kPlain},
    {Control::lblSpatialExtent, Label, "Spatial Extent", 240, 240, 1455, 255, 21, nullptr, B::Blue, F::White, kHeading},
    {Control::cmdImport, Button, "Import", 1800, 240, 1335, 375, 1, "Import a spatial envelope", B::Default, F::Default, kPlain},
    {Control::cmdAdd, Button, "Add", 4080, 240, 1335, 375, 36, "Add another feature class", B::Default, F::Default, kPlain},
    {Control::cmdWhyAdd, Button, "Why Add?", 4080, 720, 1335, 255, 37, "When would I use the Add button?", B::Default, F::Default, kPlain},
    {Control::lblor, Label, "... or fill it in yourself:", 1320, 720, 2175, 255, 23, nullptr, B::Blue, F::White, kHeading},
    {Control::txtMaxY, TextBox, PlaceholderOf(Control::txtMaxY), 1680, 1080, 2175, 285, 5, nullptr, B::Default, F::Default, kPlain},
    {Control::txtMinX, TextBox, PlaceholderOf(Control::txtMinX), 120, 1560, 2175, 285, 2, nullptr, B::Default, F::Default, kPlain},
    {Control::txtMaxX, TextBox, PlaceholderOf(Control::txtMaxX), 3360, 1560, 2175, 285, 3, nullptr, B::Default, F::Default, kPlain},
    {Control::txtMinY, TextBox, PlaceholderOf(Control::txtMinY), 1680, 2040, 2175, 285, 4, nullptr, B::Default, F::Default, kPlain},
    {Control::cmbAccuracy, ComboBox, PlaceholderOf(Control::cmbAccuracy), 1680, 2725, 2175, 315, 40, nullptr, B::Default, F::Default, kPlain},
    {Control::cmdAccuracy, Button, "Accuracy?", 4080, 2760, 1095, 255, 35, "What is the accuracy value?", B::Default, F::Default, kPlain},
    // Shares Accuracy?'s tab index and follows it by its place in this table.
    {Control::cmdFinestFit, Button, "Finest Fit", 5280, 2760, 1095, 255, 35, "Use the finest accuracy that fits the extent", B::Default, F::Default, kPlain},
    // Follows Finest Fit in the tab order the same way.
    {Control::cmdCoordinateSystem, Button, "System...", 5280, 3045, 1095, 255, 35, "Choose the coordinate system the domain is planned in", B::Default, F::Default, kPlain},
    // Check Data and Use Grid... follow System... in the tab order the same way.
    {Control::cmdCheckData, Button, "Check Data", 4080, 3045, 1095, 255, 35, "Check what storing every feature on the grid does to it", B::Default, F::Default, kPlain},
    {Control::cmdUseGrid, Button, "Use Grid...", 4080, 3330, 1035, 255, 35, "Use the grid of an existing feature class", B::Default, F::Default, kPlain},
    {Control::lblBuffer, Label, "Buffer:", 6240, 240, 855, 255, 24, nullptr, B::Transparent, F::White, kHeading},
    {Control::rbtNone, OptionButton, "None", 7320, 240, 1695, 195, 6, nullptr, B::Blue, F::White, kSelected},
    {Control::rbtIsotropic, OptionButton, "Isotropic", 7320, 480, 1695, 195, 7, nullptr, B::Blue, F::White, kPlain},
    {Control::rbtAnisotropic, OptionButton, "Anisotropic", 7320, 720, 1695, 195, 8, nullptr, B::Blue, F::White, kPlain},
    {Control::txtNBuffer, TextBox, PlaceholderOf(Control::txtNBuffer), 7680, 1080, 2175, 285, 13, nullptr, B::Default, F::Default, kHidden},
    {Control::txtWBuffer, TextBox, PlaceholderOf(Control::txtWBuffer), 6120, 1560, 2175, 285, 10, nullptr, B::Default, F::Default, kHidden},
    {Control::txtIBuffer, TextBox, PlaceholderOf(Control::txtIBuffer), 7680, 1560, 2175, 285, 9, nullptr, B::Default, F::Default, kHidden},
    {Control::txtEBuffer, TextBox, PlaceholderOf(Control::txtEBuffer), 9360, 1560, 2175, 285, 11, nullptr, B::Default, F::Default, kHidden},
    {Control::txtSBuffer, TextBox, PlaceholderOf(Control::txtSBuffer), 7680, 2040, 2175, 285, 12, nullptr, B::Default, F::Default, kHidden},
    {Control::lblCoordinateSystem, Label, "", 6480, 2760, 5040, 1035, 42, nullptr, B::Blue, F::White, kWrapped},
    {Control::cmdApply, Button, "Apply", 5160, 3360, 1215, 375, 14, "Calculate the Domain extent and precision", B::Default, F::Default, kPlain},
    {Control::lblInput, Label, "Input", 120, 3600, 855, 255, 38, nullptr, B::Transparent, F::White, kHeading},
    {Control::lblWarning, Label, "", 2880, 3840, 8655, 255, 22, nullptr, B::White, F::Red, kHeading | kCentred | kHidden},
    // Output area
    {Control::lblOutput, Label, "Output", 120, 4080, 855, 255, 39, nullptr, B::Transparent, F::White, kHeading},
    {Control::lblMaxY, Label, "Max Y", 2040, 4320, 735, 255, 25, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMaxYDomain, Label, "", 2040, 4800, 2775, 255, 26, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMinX, Label, "Min X", 240, 5280, 735, 255, 29, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMinXDomain, Label, "", 240, 5760, 2775, 255, 30, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMaxX, Label, "Max X", 3720, 5280, 735, 255, 31, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMaxXDomain, Label, "", 3720, 5760, 2775, 255, 32, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMinY, Label, "Min Y", 2040, 6240, 735, 255, 27, nullptr, B::Navy, F::White, kHeading},
    {Control::lblMinYDomain, Label, "", 2040, 6720, 2775, 255, 28, nullptr, B::Navy, F::White, kHeading},
    {Control::lblPrec, Label, "Precision", 240, 7200, 1095, 255, 33, nullptr, B::Navy, F::White, kHeading},
    {Control::lblPrecision, Label, "", 240, 7680, 2655, 255, 34, nullptr, B::Navy, F::White, kHeading},
    {Control::lblStale, Label, "", 240, 7965, 5760, 255, 43, nullptr, B::Navy, F::White, kHidden},
    {Control::lblCheck, Label, "", 3120, 7200, 3480, 735, 44, nullptr, B::Navy, F::White, kWrapped | kHidden},
    {Control::Picture1, Picture, "", kPictureLeftTwips, kPictureTopTwips, kPictureBoxTwips, kPictureBoxTwips, 0, nullptr, B::White, F::Default, kPlain},
    {Control::lbly, Label, "2^31", 6240, 4200, 375, 255, 20, nullptr, B::Navy, F::White, kPlain},
    {Control::lblx, Label, "2^31", 11040, 8520, 375, 255, 19, nullptr, B::Navy, F::White, kPlain},
    {Control::lblzz, Label, "2^0,2^0", 6120, 8520, 615, 255, 18, nullptr, B::Navy, F::White, kPlain},
    // Button row
    {Control::cmdClearAll, Button, "Clear All", 600, 8280, 1215, 375, 16, "Clear Results", B::Default, F::Default, kPlain},
    {Control::cmdSave, Button, "Save", 2160, 8280, 1215, 375, 15, "Append this analysis into a text file", B::Default, F::Default, kPlain},
    {Control::cmdExit, Button, "Exit", 3720, 8280, 1215, 375, 17, "Quit the Program", B::Default, F::Default, kPlain},
};
// clang-format on

}  // namespace

// The view points into a constexpr table with static storage, so it stays valid for the whole run
// and the caller frees nothing. Its length comes from the array, so a new row needs no count
// changed. Row order is not tab order: Maximum Y's row comes before Minimum X's, yet their indexes
// are 5 and 2. Row order still matters for the five buttons that share index 35: code sorting by
// index needs a stable sort, or they could change places. Looks combine as bits: the warning
// label's 1 | 4 | 2 makes 7, and has(kHidden) finds 7 & 2 set.
std::span<const ControlLayout> WindowLayout() { return kLayout; }

}  // namespace tarvik
