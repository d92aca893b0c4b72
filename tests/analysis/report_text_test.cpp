/*
 * Runs the Apply handler on recorded controls and compares the whole report it leaves in the
 * state. A parameterized test fills the text fields from a row, selects the buffer mode, clicks
 * once and expects the exact text and no message. A separate test clicks twice on one state with
 * nothing typed in, to show that the report is replaced and not extended.
 */
#include <gtest/gtest.h>

#include <string>

#include "analysis/analysis_state.h"
#include "analysis/extent_analysis.h"
#include "tests/support/isotropic_report.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

// One set of typed inputs and the report they must give. Numbers are text because the handler
// reads them from text controls; fields that a mode does not use are empty.
struct ReportCase {
    const char* name;
    const char *minX, *maxX, *minY, *maxY, *accuracy;
    Control mode;
    const char *iBuffer, *north, *east, *south, *west;
    // A std::string and not a pointer: some rows build their report at start-up, and a pointer
    // into that temporary would dangle.
    std::string report;
};

// Whole reports byte for byte, CR LF after every line; the isotropic ones as
// the window's and the command line's tests expect them too.
const ReportCase kReportCases[] = {
    {"isotropic_19_lines", "0", "1000", "0", "500", "0.001", Control::rbtIsotropic, "10", "", "",
     "", "", testing::IsotropicReport(testing::kTypedExtentReport).toStdString()},
    {"mode_none_accuracy_0_01", "0", "1000", "0", "500", "0.01", Control::rbtNone, "", "", "", "",
     "",
     "Domain analysis on:  Unknown\r\n"
     "\r\n"
     "Extent:\r\n"
     "  Min X: 0\r\n"
     "  Max X: 1000\r\n"
     "  Min Y: 0\r\n"
     "  Max Y: 500\r\n"
     "\r\n"
     "Domain: \r\n"
     "  Min X: -10736918.24\r\n"
     "  Max X: 10737918.24\r\n"
     "  Min Y: -10737168.24\r\n"
     "  Max Y: 10737668.24\r\n"
     "\r\n"
     "Precision: 100 for the provided Accuracy of 0.01\r\n"
     "\r\n"
     "\r\n"},
    {"anisotropic_accuracy_0_01", "0", "100", "0", "50", "0.01", Control::rbtAnisotropic, "", "1",
     "2", "3", "4",
     "Domain analysis on:  Unknown\r\n"
     "\r\n"
     "Extent:\r\n"
     "  Min X: -4\r\n"
     "  Max X: 102\r\n"
     "  Min Y: -3\r\n"
     "  Max Y: 51\r\n"
     "\r\n"
     "Anisotropic Buffer: \r\n"
     "  North: 1\r\n"
     "  East: 2\r\n"
     "  South: 3\r\n"
     "  West: 4\r\n"
     "\r\n"
     "Domain: \r\n"
     "  Min X: -10737369.24\r\n"
     "  Max X: 10737467.24\r\n"
     "  Min Y: -10737394.24\r\n"
     "  Max Y: 10737442.24\r\n"
     "\r\n"
     "Precision: 100 for the provided Accuracy of 0.01\r\n"
     "\r\n"
     "\r\n"},
    // Buffers stand as typed; the buffered extent through the number text.
    {"buffer_text_as_typed", "0", "1", "0", "1", "1", Control::rbtIsotropic, "10.0", "", "", "", "",
     testing::IsotropicReport({.sources = "Unknown",
                               .minX = "-10",
                               .maxX = "11",
                               .minY = "-10",
                               .maxY = "11",
                               .buffer = "10.0",
                               .domainMinX = "-1073741823.5",
                               .domainMaxX = "1073741824.5",
                               .domainMinY = "-1073741823.5",
                               .domainMaxY = "1073741824.5",
                               .precision = "1",
                               .accuracy = "1"})
         .toStdString()},
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, IsComposedByteForByte) {
    const ReportCase& c = GetParam();
    AnalysisState state;
    // The header line prints this text as it stands, so the expected reports begin with the same
    // word.
    state.varSources = QStringLiteral("Unknown");
    RecordingControls controls;
    controls.setText(Control::txtMinX, QString::fromLatin1(c.minX));
    controls.setText(Control::txtMaxX, QString::fromLatin1(c.maxX));
    controls.setText(Control::txtMinY, QString::fromLatin1(c.minY));
    controls.setText(Control::txtMaxY, QString::fromLatin1(c.maxY));
    controls.setText(Control::cmbAccuracy, QString::fromLatin1(c.accuracy));
    controls.setText(Control::txtIBuffer, QString::fromLatin1(c.iBuffer));
    controls.setText(Control::txtNBuffer, QString::fromLatin1(c.north));
    controls.setText(Control::txtEBuffer, QString::fromLatin1(c.east));
    controls.setText(Control::txtSBuffer, QString::fromLatin1(c.south));
    controls.setText(Control::txtWBuffer, QString::fromLatin1(c.west));
    // The mode decides which buffer fields count. With rbtAnisotropic and 1, 2, 3, 4 around 0 to
    // 100 by 0 to 50, X runs from 0 - 4 to 100 + 2 and Y from 0 - 3 to 50 + 1.
    controls.select(c.mode);

    cmdApply_Click(state, controls);

    EXPECT_EQ(state.strAnalysis.toStdString(), c.report);
    // A message would mean that the handler objected to some input, which none of these rows
    // should cause.
    EXPECT_TRUE(controls.messages().empty());
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores. The prefix makes this suite Cases/Report, apart from the plain Report suite below.
INSTANTIATE_TEST_SUITE_P(Cases, Report, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Report, HeaderNamesTheSourcesAndASecondRunReplacesTheReport) {
    AnalysisState state;
    state.varSources = QStringLiteral("/data/a.shp, /data/b.gpkg/roads");
    RecordingControls controls;
    // No extent is typed, so the report ends after its header and a blank line. Both clicks share
    // one state: had the second appended, the header would appear twice.
    cmdApply_Click(state, controls);
    cmdApply_Click(state, controls);
    EXPECT_EQ(state.strAnalysis,
              QStringLiteral("Domain analysis on:  /data/a.shp, /data/b.gpkg/roads\r\n\r\n"));
}

}  // namespace
}  // namespace tarvik
