#include "output/save_analysis.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <optional>

#include "analysis/failure.h"
#include "dropped_file_access_override.h"
#include "file_size_limit.h"
#include "tests/support/recording_controls.h"

namespace tarvik {
namespace {

using testing::RecordingControls;

const QString kFilter = QStringLiteral("Text Files (*.txt)");
const RecordingControls::Message kConfirmation{QStringLiteral("Your parameters have been saved."),
                                               QStringLiteral("Saved"), MessageButtons::Ok,
                                               MessageIcon::None};

// A report as Apply leaves it after an isotropic run.
const QString kReport = QStringLiteral(
    "Domain analysis on:  Unknown\r\n\r\nExtent:\r\n  Min X: -10\r\n  Max X: 1010\r\n"
    "  Min Y: -10\r\n  Max Y: 510\r\n\r\nIsotropic Buffer: 10\r\n\r\n");

// The bytes a file holds; a device such as /dev/full reports size 0 and
// so reads as empty instead of as an endless run of zeros.
QByteArray ContentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(QFileInfo(path).size());
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

AnalysisState StateWithReport(const QString& report) {
    AnalysisState state;
    state.strAnalysis = report;
    return state;
}

class SaveTest : public ::testing::Test {
  protected:
    QString pathOf(const QString& name) const { return folder_.filePath(name); }

    // Clicks Save with the dialog answering `fileName`.
    void save(const QString& report, const std::optional<QString>& fileName) {
        controls_.answerNextSaveDialog(fileName);
        cmdSave_Click(StateWithReport(report), controls_);
    }

    QTemporaryDir folder_;
    RecordingControls controls_;
};

TEST_F(SaveTest, TwoSavesAppendTwoRecordsAfterEarlierContent) {
    const QString path = pathOf(QStringLiteral("log.txt"));
    const QByteArray earlier = "kept from before\r\nno line end at the end";
    WriteFile(path, earlier);

    save(QStringLiteral("first\r\n"), path);
    save(QStringLiteral("second\r\n\r\n"), path);

    EXPECT_EQ(ContentOf(path), earlier + "first\r\n" + "\r\n" + "second\r\n\r\n" + "\r\n");
    EXPECT_EQ(controls_.messages(),
              (std::vector<RecordingControls::Message>{kConfirmation, kConfirmation}));
    EXPECT_EQ(controls_.saveFilters(), (QStringList{kFilter, kFilter}));
}

struct RecordCase {
    const char* name;
    QString report;
    QString fileName;  // as typed in the dialog, inside the test's folder
    QByteArray record;
};

class SavedRecordTest : public SaveTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(SavedRecordTest, WritesReportAndLineEndThenConfirms) {
    const RecordCase& row = GetParam();
    const QString path = pathOf(row.fileName);

    save(row.report, path);

    EXPECT_EQ(ContentOf(path), row.record);
    // Only the one file, under exactly the typed name.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{row.fileName});
    EXPECT_EQ(controls_.log(),
              (QStringList{QStringLiteral("runSaveDialog Text Files (*.txt)"),
                           QStringLiteral("messageBox Saved | Your parameters have been saved.")}));
    EXPECT_EQ(controls_.messages(), std::vector<RecordingControls::Message>{kConfirmation});
}

INSTANTIATE_TEST_SUITE_P(
    Records, SavedRecordTest,
    ::testing::Values(
        RecordCase{"EmptyReportWritesOneLineEnd", QString(), QStringLiteral("empty.txt"), "\r\n"},
        RecordCase{"StoppedRunKeepsHeaderOnly",
                   QStringLiteral("Domain analysis on:  Unknown\r\n\r\n"),
                   QStringLiteral("stopped.txt"), "Domain analysis on:  Unknown\r\n\r\n\r\n"},
        RecordCase{"LineEndsPassUnconverted", kReport, QStringLiteral("full.txt"),
                   kReport.toLatin1() + "\r\n"},
        RecordCase{"NameWithoutExtensionUsedAsTyped", QStringLiteral("x\r\n"),
                   QStringLiteral("analysis"), "x\r\n\r\n"},
        // õ is U+00F5, µ is U+00B5: two bytes each in UTF-8.
        RecordCase{"NonAsciiWrittenAsUtf8",
                   QStringLiteral("Domain analysis on:  J\u00f5geva teed\r\n\r\n"
                                  "Isotropic Buffer: 10 \u00b5m\r\n\r\n"),
                   QStringLiteral("utf8.txt"),
                   "Domain analysis on:  J\xc3\xb5geva teed\r\n\r\n"
                   "Isotropic Buffer: 10 \xc2\xb5m\r\n\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveTest, CancelledDialogWritesNothingAndShowsNothing) {
    save(kReport, std::nullopt);

    EXPECT_TRUE(QDir(folder_.path()).isEmpty());
    EXPECT_TRUE(controls_.messages().empty());
    EXPECT_EQ(controls_.saveFilters(), QStringList{kFilter});
}

enum class Hindrance { None, ReadOnlyFile, SizeLimit };

struct FailureCase {
    const char* name;
    // Relative to the test's folder, or absolute.
    QString fileName;
    // What the file holds before the save; no value: there is no file.
    std::optional<QByteArray> before;
    Hindrance hindrance;
    int expectedError;
};

// The size limit lets the append start and cuts it short after this many
// bytes, well inside the record.
constexpr qint64 kBytesLetThrough = 10;

class FailedSaveTest : public SaveTest, public ::testing::WithParamInterface<FailureCase> {
  protected:
    // The file as it was, byte for byte, or still absent.
    void expectUnchanged(const QString& path) const {
        const std::optional<QByteArray>& before = GetParam().before;
        EXPECT_EQ(QFileInfo::exists(path), before.has_value());
        if (before) {
            EXPECT_EQ(ContentOf(path), *before);
        }
    }
};

TEST_P(FailedSaveTest, LeavesFileAsItWasAndSaysWhy) {
    const FailureCase& row = GetParam();
    const QString path = QDir::isAbsolutePath(row.fileName) ? row.fileName : pathOf(row.fileName);
    if (row.before && path.startsWith(folder_.path())) WriteFile(path, *row.before);
    if (row.hindrance == Hindrance::ReadOnlyFile) {
        ASSERT_TRUE(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(row.expectedError));
    const QString longReport = kReport.repeated(4);

    {
        std::optional<testing::DroppedFileAccessOverride> noAccessOverride;
        std::optional<testing::FileSizeLimit> sizeLimit;
        if (row.hindrance == Hindrance::ReadOnlyFile) noAccessOverride.emplace();
        if (row.hindrance == Hindrance::SizeLimit) {
            sizeLimit.emplace(QFileInfo(path).size() + kBytesLetThrough);
        }
        try {
            WriteAnalysis(path, longReport, controls_);
            ADD_FAILURE() << "WriteAnalysis did not fail";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), failure_number::kFileError);
            EXPECT_EQ(failure.source(), QStringLiteral("WriteAnalysis"));
            EXPECT_TRUE(failure.description().contains(reason))
                << failure.description().toStdString();
        }
        EXPECT_TRUE(controls_.messages().empty()) << "confirmed a failed save";
        expectUnchanged(path);

        save(longReport, path);
    }
    expectUnchanged(path);
    ASSERT_EQ(controls_.messages().size(), 1u);
    const RecordingControls::Message& box = controls_.messages().front();
    EXPECT_EQ(box.title, QStringLiteral("Tarvik"));
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(path))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(reason)) << box.text.toStdString();

    // Nothing stays open or locked: the next Save to a writable file works.
    const QString writable = pathOf(QStringLiteral("writable.txt"));
    save(QStringLiteral("after\r\n"), writable);
    EXPECT_EQ(ContentOf(writable), "after\r\n\r\n");
    EXPECT_EQ(controls_.messages().back(), kConfirmation);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedSaveTest,
    ::testing::Values(FailureCase{"ReadOnlyFile", QStringLiteral("read-only.txt"),
                                  QByteArray("earlier record\r\n\r\n"), Hindrance::ReadOnlyFile,
                                  EACCES},
                      FailureCase{"MissingFolder", QStringLiteral("missing/report.txt"),
                                  std::nullopt, Hindrance::None, ENOENT},
                      FailureCase{"FullDevice", QStringLiteral("/dev/full"), QByteArray(),
                                  Hindrance::None, ENOSPC},
                      FailureCase{"AppendCutShortOnExistingFile", QStringLiteral("limited.txt"),
                                  QByteArray("earlier record\r\n\r\n"), Hindrance::SizeLimit,
                                  EFBIG},
                      FailureCase{"AppendCutShortOnNewFile", QStringLiteral("new.txt"),
                                  std::nullopt, Hindrance::SizeLimit, EFBIG}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
