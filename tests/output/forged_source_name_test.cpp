// A file name can hold CR, LF and other control characters; a name picked
// for Import must not add lines of its own to the saved record, while the
// data is still read under its real name.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "analysis/extent_analysis.h"
#include "import/commands/extent_commands.h"
#include "output/save_analysis.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

const QString kForgedName = QStringLiteral("/data/roads\r\nDomain analysis on:  forged.shp");

class OneDatasetReader : public import::DatasetReader {
  public:
    catalog::Pick Identify(const QString& path) override {
        opened << path;
        return {catalog::PickKind::Dataset, QString(), path};
    }
    std::optional<catalog::DatasetExtent> ReadExtent(
        const QString& path, const std::optional<CoordinateSystem>&) override {
        opened << path;
        return catalog::DatasetExtent{{0, 0, 1000, 500}, std::nullopt, {}};
    }
    bool SameSystem(const CoordinateSystem&, const CoordinateSystem&) override { return true; }
    QStringList opened;
};

TEST(ForgedSourceName, SavedRecordHasOneHeaderLineAndTheDataIsReadByItsRealName) {
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("report.txt"));
    AnalysisState state;
    ExtentCoordinateSystem system;
    testing::RecordingControls controls;
    OneDatasetReader reader;

    import::ImportEnvelope(state, system, controls, reader, kForgedName);
    cmdApply_Click(state, controls);
    controls.answerNextSaveDialog(fileName);
    cmdSave_Click(state, controls);

    EXPECT_EQ(reader.opened, (QStringList{kForgedName, kForgedName}));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray record = file.readAll();
    EXPECT_TRUE(
        record.startsWith("Domain analysis on:  /data/roads\xEF\xBF\xBD\xEF\xBF\xBD"
                          "Domain analysis on:  forged.shp\r\n\r\n"))
        << record.toStdString();
    EXPECT_EQ(record.count("\r\nDomain analysis on:"), 0) << "the name began a line";
}

}  // namespace
}  // namespace tarvik
