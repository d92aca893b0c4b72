#include "window/failure_advice.h"

#include <gtest/gtest.h>

#include "analysis/failure.h"
#include "tests/support/qt_printers.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;

// The description always comes first and unchanged; advice follows only
// where a description leaves the user without a next step.
TEST(FailureMessage, KeepsTheDescriptionAndAddsWhatToDoWhereItHelps) {
    struct Case {
        std::int32_t number;
        QString description;
        const char* advice;  // how the advice ends, or nullptr for none
    };
    const Case cases[] = {
        {failure_number::kExceptionOnDataset, u"Exception on dataset"_s, "or a raster."},
        {failure_number::kCannotRead, u"Cannot read /d/roads.shp: not recognised"_s,
         "or pick another dataset."},
        {failure_number::kNoFeatures, u"roads has no features, so it has no extent"_s,
         "into the four boxes."},
        {failure_number::kCannotReproject,
         u"Cannot reproject /d/roads.shp from A into B: feature 1 has a vertex with no place"_s,
         "out of the extent."},
        // A guarded arithmetic fault names its step; the save error its file.
        {failure_number::kOverflow, u"Overflow in the domain's width"_s, nullptr},
        {failure_number::kFileError, u"The analysis could not be saved to \"a\": full."_s, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        const QString message = FailureMessage(Failure(c.number, c.description));
        if (!c.advice) {
            EXPECT_EQ(message, c.description);
            continue;
        }
        EXPECT_TRUE(message.startsWith(c.description + u"\r\n\r\n"_s)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QString::fromLatin1(c.advice))) << message.toStdString();
    }
}

}  // namespace
}  // namespace tarvik
