// Hostile input through the real window: every box fed a huge text, Unicode,
// control characters and numbers at the edges of the double range; then
// Apply, Save and Clear All. Each gives its message or its result, the
// report file holds exactly what the window composed, and the window stays
// usable for an ordinary analysis afterwards.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "tests/support/qt_printers.h"
#include "tests/support/window_fixture.h"
#include "window/frm_tarvik.h"

namespace tarvik {
namespace {

const QString kNotNumeric = QStringLiteral("Please enter a numeric value");

struct HostileCase {
    const char* name;
    Control box;
    QString text;
    Control mode;
    // The message the run ends with: the start of its text, and its title.
    QString message;
    QString title;
    // The domain does not fit: the warning shows and Save is closed.
    bool warns = false;
};

QString Repeated(char c, int count) { return QString(count, QLatin1Char(c)); }

std::vector<HostileCase> HostileCases() {
    const QString megabyte = QStringLiteral("x").repeated(1 << 20);
    const QString millionNines = Repeated('9', 1 << 20);
    const QString tiny = QStringLiteral("0.") + Repeated('0', 5000) + QStringLiteral("1");
    return {
        {"megabyte_of_letters_in_min_x", Control::txtMinX, megabyte, Control::rbtNone, kNotNumeric,
         QStringLiteral("Minimum X")},
        {"megabyte_of_nines_in_max_y", Control::txtMaxY, millionNines, Control::rbtNone,
         kNotNumeric, QStringLiteral("Maximum Y")},
        {"megabyte_in_the_accuracy", Control::cmbAccuracy, megabyte, Control::rbtNone, kNotNumeric,
         QStringLiteral("Accuracy")},
        {"megabyte_in_the_isotropic_buffer", Control::txtIBuffer, megabyte, Control::rbtIsotropic,
         kNotNumeric, QStringLiteral("Isotropic Buffer")},
        {"arabic_indic_digits_in_min_y", Control::txtMinY, QStringLiteral("\u0661\u0662"),
         Control::rbtNone, kNotNumeric, QStringLiteral("Mininum Y")},
        {"emoji_in_max_x", Control::txtMaxX, QStringLiteral("12\U0001F600"), Control::rbtNone,
         kNotNumeric, QStringLiteral("Maximum X")},
        {"control_characters_in_the_east_buffer", Control::txtEBuffer, QStringLiteral("1\u00012"),
         Control::rbtAnisotropic, kNotNumeric, QStringLiteral("East Buffer")},
        {"bidi_mark_in_the_south_buffer", Control::txtSBuffer, QStringLiteral("\u200F5"),
         Control::rbtAnisotropic, kNotNumeric, QStringLiteral("South Buffer")},
        {"beyond_the_double_range_in_min_x", Control::txtMinX, QStringLiteral("1E309"),
         Control::rbtNone, kNotNumeric, QStringLiteral("Minimum X")},
        // A long fraction underflows to zero: accepted, then refused as accuracy.
        {"underflowing_accuracy", Control::cmbAccuracy, tiny, Control::rbtNone,
         QStringLiteral("Accuracy must be larger than zero"), QStringLiteral("Accuracy")},
        // The domain still has bounds; the diagram's size leaves every integer.
        {"largest_double_as_max_x", Control::txtMaxX, QStringLiteral("1.7976931348623157E308"),
         Control::rbtNone, QStringLiteral("Overflow"), QStringLiteral("Tarvik"), true},
        // The command line gives its verdict there; the window keeps the
        // diagram's overflow, after the warning.
        {"max_y_of_1e308_at_accuracy_0_001", Control::txtMaxY, QStringLiteral("1E308"),
         Control::rbtNone, QStringLiteral("Overflow in the diagram's"), QStringLiteral("Tarvik"),
         true},
        {"smallest_subnormal_accuracy", Control::cmbAccuracy, QStringLiteral("4.9E-324"),
         Control::rbtNone, QStringLiteral("Overflow"), QStringLiteral("Tarvik")},
        {"huge_accuracy", Control::cmbAccuracy, QStringLiteral("1E308"), Control::rbtNone,
         QStringLiteral("Overflow"), QStringLiteral("Tarvik")},
        {"huge_isotropic_buffer", Control::txtIBuffer, QStringLiteral("-1.7E308"),
         Control::rbtIsotropic, QStringLiteral("Overflow"), QStringLiteral("Tarvik")},
    };
}

class WindowRobustness : public testing::WindowFixture,
                         public ::testing::WithParamInterface<HostileCase> {
  protected:
    void FillValidInputs() {
        Paste(Control::txtMinX, QStringLiteral("0"));
        Paste(Control::txtMaxX, QStringLiteral("1000"));
        Paste(Control::txtMinY, QStringLiteral("0"));
        Paste(Control::txtMaxY, QStringLiteral("500"));
        Paste(Control::cmbAccuracy, QStringLiteral("0.001"));
        for (Control buffer : {Control::txtIBuffer, Control::txtNBuffer, Control::txtEBuffer,
                               Control::txtSBuffer, Control::txtWBuffer}) {
            window_->setText(buffer, QStringLiteral("1"));
        }
    }
};

TEST_P(WindowRobustness, GivesItsMessageSavesWhatItComposedAndStaysUsable) {
    const HostileCase& c = GetParam();
    Click(c.mode);
    FillValidInputs();
    Paste(c.box, c.text);

    Click(Control::cmdApply);

    ASSERT_EQ(queues_.messages.size(), 1u);
    EXPECT_TRUE(queues_.messages[0].text.startsWith(c.message))
        << queues_.messages[0].text.left(200).toStdString();
    EXPECT_EQ(queues_.messages[0].title, c.title);
    EXPECT_LT(queues_.messages[0].text.size(), 1000);  // no megabyte in a message box

    // Save writes exactly the report the window composed, whatever it holds.
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("analysis.txt"));
    queues_.saveAnswers.push_back(fileName);
    const QString report = window_->analysisState().strAnalysis;
    EXPECT_EQ(W(Control::cmdSave)->isEnabled(), !c.warns);
    EXPECT_EQ(W(Control::lblWarning)->isVisible(), c.warns);
    Click(Control::cmdSave);
    if (c.warns) {
        EXPECT_TRUE(queues_.saveFilters.empty());
        EXPECT_FALSE(QFile::exists(fileName));
    } else {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), (report + QStringLiteral("\r\n")).toUtf8());
    }

    Click(Control::cmdClearAll);
    EXPECT_EQ(window_->text(Control::txtMinX), QStringLiteral("Minimum X Value"));
    EXPECT_EQ(window_->text(Control::cmbAccuracy), QStringLiteral("Accuracy Value"));
    EXPECT_TRUE(window_->analysisState().strAnalysis.isEmpty());

    // An ordinary analysis still works.
    queues_.messages.clear();
    FillValidInputs();
    Click(Control::rbtNone);
    Click(Control::cmdApply);
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_EQ(window_->caption(Control::lblMinXDomain), QStringLiteral("-1073241.824"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowRobustness, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
