#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <memory>

#include "tests/support/queued_dialogs.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

using testing::QueuedDialogs;

// The icon is the domain square on navy with the data's extent inside; the
// pixels show that it was embedded and that Qt can draw it.
TEST(WindowIcon, IsTheDomainSquareWithTheExtentInside) {
    QueuedDialogs::Queues queues;
    FrmTarvik window(std::make_unique<QueuedDialogs>(queues));
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));

    struct Spot {
        const char* what;
        QPoint where;
        QColor colour;
    };
    const Spot spots[] = {
        {"navy margin", {5, 32}, QColor(0, 0, 64)},
        {"white domain", {15, 15}, QColor(255, 255, 255)},
        {"blue extent", {32, 32}, QColor(0, 0, 192)},
    };
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.what);
        EXPECT_EQ(image.pixelColor(spot.where).rgb(), spot.colour.rgb());
    }
}

}  // namespace
}  // namespace tarvik
