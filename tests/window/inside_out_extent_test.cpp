/*
 * Checks how the window judges an extent whose minimum lies above its maximum, typed that way or
 * turned over by a negative buffer. Each test applies such an extent, keeps a snapshot of the
 * verdict, labels and diagram, then applies the same rectangle with its bounds in the usual order
 * and expects an equal snapshot. The notes stay out of the snapshot because they are meant to
 * differ. Both tests run at one accuracy that fits and at one ten times finer that does not.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>

#include "tests/window/analysis_window.h"
#include "window/picture_box.h"

namespace tarvik {
namespace {

using testing::AnalysisWindowTest;

// What the window shows of one Apply, but the notes.
struct Shown {
    bool warning = false;
    bool saveEnabled = false;
    QStringList labels;
    QImage diagram;

    // Compares member by member, and QImage compares its contents, so a picture that differs in
    // one pixel makes two results unequal.
    bool operator==(const Shown&) const = default;
};

class InsideOutExtent : public AnalysisWindowTest {
  protected:
    Shown Apply() {
        Click(Control::cmdApply);
        Shown shown{W(Control::lblWarning)->isVisible(), W(Control::cmdSave)->isEnabled(), {}, {}};
        for (Control label : {Control::lblPrecision, Control::lblMinXDomain, Control::lblMaxXDomain,
                              Control::lblMinYDomain, Control::lblMaxYDomain}) {
            shown.labels << window_->caption(label);
        }
        auto* frame = qobject_cast<QFrame*>(W(Control::Picture1));
        // Grabs only the area inside the frame, after the click has been handled, so the border
        // plays no part in the comparison.
        shown.diagram = frame->grab(frame->contentsRect()).toImage();
        return shown;
    }
    QString Notes() const { return window_->caption(Control::lblCoordinateSystem); }
    // Gives the rectangles with their signs: an extent drawn upside down has a negative height,
    // which the grabbed pixels cannot tell.
    const std::vector<DiagramRect>& Rectangles() const {
        return static_cast<const PictureBox*>(W(Control::Picture1))->rectangles();
    }
};

struct Row {
    const char* name;
    const char* accuracy;
    bool fits;
};

// X 0 to 1000, Y 0 to 3,000,000: 599 twips tall at 0.01, 5993 at 0.001,
// where the rectangle pokes out of the 4290 of the domain square.
TEST_F(InsideOutExtent, TypedMinimumAboveMaximumIsJudgedAsTheSwappedRectangleIsDrawn) {
    const Row rows[] = {{"fits at 0.01", "0.01", true}, {"too tall at 0.001", "0.001", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The order is min X, max X, min Y, max Y, so only Y is swapped here.
        TypeExtent("0", "1000", "3000000", "0", row.accuracy);
        const Shown swapped = Apply();
        ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
        ASSERT_EQ(Rectangles().size(), 1u);
        EXPECT_LT(Rectangles().front().height, 0);
        // At 0.001 the domain spans 2^31 * 0.001, about 2,147,484, so the height is 3,000,000 /
        // 2,147,484 * 4290, about 5993, and does not fit. At 0.01 the span is ten times larger and
        // the height about 599.
        EXPECT_EQ(std::abs(Rectangles().front().height) <= 4290, row.fits);
        EXPECT_EQ(Notes(),
                  QStringLiteral("Min Y lies above Max Y: the domain must hold the distance "
                                 "between them") +
                      (row.fits ? QString()
                                : QStringLiteral("\nA high-precision geodatabase holds it: "
                                                 "2^53 units per axis")));
        // The report gives the extent as typed, with no note.
        const QString& report = window_->analysisState().strAnalysis;
        EXPECT_TRUE(report.contains(QStringLiteral("\r\n  Min Y: 3000000\r\n  Max Y: 0\r\n\r\n")));
        EXPECT_FALSE(report.contains(QStringLiteral("above")));

        // Typing the stale inputs' own extent the right way round shows the
        // same verdict, bounds and picture, without the note.
        Type(Control::txtMinY, QStringLiteral("0"));
        // One edit marks the results as stale but leaves the old note standing; only the next
        // Apply replaces it.
        EXPECT_TRUE(W(Control::lblStale)->isVisible());
        EXPECT_TRUE(Notes().startsWith(QStringLiteral("Min Y lies above Max Y")));
        Type(Control::txtMaxY, QStringLiteral("3000000"));
        const Shown straight = Apply();
        // The verdict is pinned on the straight run, and the equality below carries it over to the
        // swapped one.
        EXPECT_EQ(straight.warning, !row.fits);
        EXPECT_EQ(straight.saveEnabled, row.fits);
        EXPECT_TRUE(straight == swapped);
        EXPECT_FALSE(Notes().contains(QStringLiteral("above")));
        EXPECT_FALSE(W(Control::lblStale)->isVisible());
    }
}

// The isotropic buffer -200,000 turns X and Y 0 to 1000 into 200,000 to
// -199,000: 399,000 across, more than 2^31 steps of 0.0001 hold.
TEST_F(InsideOutExtent, NegativeBufferThatTurnsTheExtentInsideOutIsJudgedAcrossIt) {
    const Row rows[] = {{"fits at 0.001", "0.001", true}, {"too wide at 0.0001", "0.0001", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mode comes first because it shows the buffer box that is typed into next.
        Click(Control::rbtIsotropic);
        Type(Control::txtIBuffer, QStringLiteral("-200000"));
        TypeExtent("0", "1000", "0", "1000", row.accuracy);
        const Shown buffered = Apply();
        ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
        // 2^31 steps of 0.001 span about 2,147,484, enough for 399,000; steps of 0.0001 span only
        // about 214,748.
        EXPECT_EQ(buffered.warning, !row.fits);
        EXPECT_EQ(buffered.saveEnabled, row.fits);
        // Only the first line is compared, since a result that does not fit can add a further
        // line.
        EXPECT_EQ(Notes().split(u'\n').front(),
                  QStringLiteral("After the buffer, Min X lies above Max X and Min Y above Max Y: "
                                 "the domain must hold the distances between them"));

        // The buffer is switched off and its outcome typed directly, smaller bound first; a buffer
        // left on would shift these bounds again.
        Click(Control::rbtNone);
        TypeExtent("-199000", "200000", "-199000", "200000");
        EXPECT_TRUE(Apply() == buffered);
        EXPECT_FALSE(Notes().contains(QStringLiteral("above")));
    }
}

}  // namespace
}  // namespace tarvik
