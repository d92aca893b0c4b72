/*
 * Checks what a click on Save leaves on disk and what it tells the user: for plain saves, a
 * cancelled dialog, saves that fail, and targets that are not regular files. The shared fixture
 * gives each test its own temporary folder, queues the dialog's answer, runs cmdSave_Click on a
 * state in which only the report is set, and leaves the test to check the file's bytes and the
 * recorded messages. Failing saves also go through WriteAnalysis directly, where the error arrives
 * as a thrown Failure instead of a message box. Messages add up over a test, so the order of its
 * saves matters to the counts.
 */
#include "output/save_analysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
    // A file that cannot be opened reads as empty too, so a test that must tell a missing file
    // from an empty one checks for existence separately.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(QFileInfo(path).size());
}

// Replaces whatever the file held, since WriteOnly alone truncates. The ASSERT macros need a void
// function and end only this helper, not the test that called it.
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
        // The answer has to be queued before the click, because the dialog runs inside
        // cmdSave_Click. No value stands for a cancelled dialog.
        controls_.answerNextSaveDialog(fileName);
        cmdSave_Click(StateWithReport(report), controls_);
    }

    QTemporaryDir folder_;
    RecordingControls controls_;
};

TEST_F(SaveTest, TwoSavesAppendTwoRecordsAfterEarlierContent) {
    const QString path = pathOf(QStringLiteral("log.txt"));
    // Without a line end here, the test shows that Save adds no separator of its own: the first
    // record starts right behind the word "end".
    const QByteArray earlier = "kept from before\r\nno line end at the end";
    WriteFile(path, earlier);

    save(QStringLiteral("first\r\n"), path);
    save(QStringLiteral("second\r\n\r\n"), path);

    // Each record is the report plus one CR LF, whatever the report ends with: "first" is followed
    // by two line ends, "second" by three.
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

// Takes the folder and controls from SaveTest and adds only the parameter, so the rows share
// save() with the plain tests.
class SavedRecordTest : public SaveTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(SavedRecordTest, WritesReportAndLineEndThenConfirms) {
    const RecordCase& row = GetParam();
    const QString path = pathOf(row.fileName);

    save(row.report, path);

    EXPECT_EQ(ContentOf(path), row.record);
    // Only the one file, under exactly the typed name.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{row.fileName});
    // The log holds both kinds of call in one list, so it also proves their order: the dialog
    // first, the confirmation after it, and nothing else.
    EXPECT_EQ(controls_.log(),
              (QStringList{QStringLiteral("runSaveDialog Text Files (*.txt)"),
                           QStringLiteral("messageBox Saved | Your parameters have been saved.")}));
    EXPECT_EQ(controls_.messages(), std::vector<RecordingControls::Message>{kConfirmation});
}

// The expected bytes are spelled out by hand where the report is short. The empty report shows the
// rule at its smallest: no text plus the added line end gives a file of two bytes.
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

    // An empty folder rules out a file created before the dialog's answer was looked at.
    EXPECT_TRUE(QDir(folder_.path()).isEmpty());
    EXPECT_TRUE(controls_.messages().empty());
    EXPECT_EQ(controls_.saveFilters(), QStringList{kFilter});
}

// What stands in the way of the append. None is for rows whose path is enough to make the save
// fail.
enum class Hindrance { None, ReadOnlyFile, SizeLimit, SizeLimitReached };

// Takes the wording from the system, so the expected reasons do not depend on how the C library
// phrases an error.
QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The size limit lets the append start and cuts it short after this many
// bytes, well inside the record.
constexpr qint64 kBytesLetThrough = 10;
// Four copies of the 124-character report make 496 characters, far more than the 10 bytes let
// through, so the cut always falls inside the first line, after "Domain ana".
const QString kLongReport = kReport.repeated(4);
const QByteArray kLongRecordStart = kLongReport.left(kBytesLetThrough).toLatin1();

// The reason and what the message says is left of the record that begins
// at byte `start`.
QString CutShortAt(qint64 start) {
    // Both places marked %1 are filled by the first arg call. The total adds 2 for the closing CR
    // LF, and counting characters as bytes holds because the report is pure ASCII: 496 + 2 = 498.
    return QStringLiteral(
               "only %1 of the record's %2 bytes could be written. The file was left "
               "as it is: an incomplete record of %1 bytes begins at byte %3.")
        .arg(kBytesLetThrough)
        .arg(kLongReport.size() + 2)
        .arg(start);
}

struct FailureCase {
    const char* name;
    QString fileName;  // relative to the test's folder
    // What the file holds before and after the save; no value: no file.
    std::optional<QByteArray> before;
    // A value here with none in `before` means that the failed save created the file and left it
    // there.
    std::optional<QByteArray> after;
    Hindrance hindrance;
    // Only a part of the message: it is looked for both in the Failure's description and in the
    // text of the message box.
    QString reason;
};

class FailedSaveTest : public SaveTest, public ::testing::WithParamInterface<FailureCase> {
  protected:
    void prepare(const QString& path) const {
        const FailureCase& row = GetParam();
        // The second pass finds what the first one left, perhaps a torn record or a read-only
        // file. Removing it gives both passes the same start; on Unix that needs write permission
        // on the folder, not on the file.
        if (QFileInfo::exists(path)) {
            ASSERT_TRUE(QFile::remove(path));
        }
        if (row.before) WriteFile(path, *row.before);
        // The permissions go on last, since WriteFile could not fill a file that is already
        // read-only.
        if (row.hindrance == Hindrance::ReadOnlyFile) {
            ASSERT_TRUE(QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
    }

    void expectLeftAsAfter(const QString& path) const {
        const std::optional<QByteArray>& after = GetParam().after;
        // Existence is compared first because ContentOf returns the same empty bytes for a missing
        // file and an empty one.
        EXPECT_EQ(QFileInfo::exists(path), after.has_value());
        if (after) {
            EXPECT_EQ(ContentOf(path), *after);
        }
    }
};

TEST_P(FailedSaveTest, LeavesWhatWasWrittenInPlaceAndSaysWhy) {
    const FailureCase& row = GetParam();
    const QString path = pathOf(row.fileName);
    // Once through WriteAnalysis itself, once through the Save button, each
    // from the same start.
    for (const bool throughButton : {false, true}) {
        SCOPED_TRACE(throughButton ? "Save button" : "WriteAnalysis");
        // Must come before the size limit is set: the limit is worked out from the prepared file's
        // size, and preparing writes to that file.
        prepare(path);
        // Both are declared inside the loop so that they end with each pass, before the next
        // prepare and before the final save to a writable file.
        std::optional<testing::DroppedFileAccessOverride> noAccessOverride;
        std::optional<testing::FileSizeLimit> sizeLimit;
        if (row.hindrance == Hindrance::ReadOnlyFile) noAccessOverride.emplace();
        // A missing file has size 0, so the limit is 10 for the new file and 18 + 10 = 28 for the
        // one that holds the earlier record.
        if (row.hindrance == Hindrance::SizeLimit) {
            sizeLimit.emplace(QFileInfo(path).size() + kBytesLetThrough);
        }
        // With the limit equal to the current size not one byte fits, so the write fails outright
        // instead of coming up short.
        if (row.hindrance == Hindrance::SizeLimitReached) sizeLimit.emplace(QFileInfo(path).size());
        if (throughButton) {
            save(kLongReport, path);
        } else {
            try {
                WriteAnalysis(path, kLongReport, controls_);
                ADD_FAILURE() << "WriteAnalysis did not fail";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.number(), failure_number::kFileError);
                EXPECT_TRUE(failure.description().contains(row.reason))
                    << failure.description().toStdString();
            }
            // The direct call goes first for this check's sake: after the button pass the list
            // would hold its error box.
            EXPECT_TRUE(controls_.messages().empty()) << "confirmed a failed save";
        }
        expectLeftAsAfter(path);
    }
    // One message for two failed saves: the direct call showed none, the button exactly one.
    ASSERT_EQ(controls_.messages().size(), 1u);
    const RecordingControls::Message& box = controls_.messages().front();
    EXPECT_EQ(box.title, QStringLiteral("Tarvik"));
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(path))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(row.reason)) << box.text.toStdString();

    // Nothing stays open or locked: the next Save to a writable file works.
    const QString writable = pathOf(QStringLiteral("writable.txt"));
    // Run in the same process on purpose, after both passes have failed.
    save(QStringLiteral("after\r\n"), writable);
    EXPECT_EQ(ContentOf(writable), "after\r\n\r\n");
    EXPECT_EQ(controls_.messages().back(), kConfirmation);
}

// These 18 bytes are also the offset at which a torn record begins, as the message has to report
// it.
const QByteArray kEarlier = "earlier record\r\n\r\n";

// In the rows cut short, `after` is `before` plus the first 10 bytes of the record. In the others
// it equals `before`, which shows that a refused save changes nothing and creates nothing.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedSaveTest,
    ::testing::Values(
        FailureCase{"ReadOnlyFile", QStringLiteral("read-only.txt"), kEarlier, kEarlier,
                    Hindrance::ReadOnlyFile, ErrorText(EACCES)},
        FailureCase{"MissingFolder", QStringLiteral("missing/report.txt"), std::nullopt,
                    std::nullopt, Hindrance::None, ErrorText(ENOENT)},
        // Cutting the torn record off again could take bytes that another
        // program appended after it meanwhile: it stays, and the message says where.
        FailureCase{"AppendCutShortOnExistingFile", QStringLiteral("limited.txt"), kEarlier,
                    kEarlier + kLongRecordStart, Hindrance::SizeLimit, CutShortAt(kEarlier.size())},
        // The new file stays too: removing it could take away a file that
        // another program has opened meanwhile.
        FailureCase{"AppendCutShortOnNewFile", QStringLiteral("new.txt"), std::nullopt,
                    kLongRecordStart, Hindrance::SizeLimit, CutShortAt(0)},
        FailureCase{
            "FileAtTheSizeLimitRefusesTheWrite", QStringLiteral("at-limit.txt"), kEarlier, kEarlier,
            Hindrance::SizeLimitReached,
            ErrorText(EFBIG) + QStringLiteral(". Nothing of the record was left in the file.")}),
    [](const auto& info) { return std::string(info.param.name); });

// Save writes only to a regular file: anything else is refused at once, and
// nothing goes into it. A FIFO without a reader would block a plain open.
enum class Target { FifoWithoutReader, FifoWithReader, Socket, Folder, Device };

struct TargetCase {
    const char* name;
    Target target;
};

class NonRegularTargetTest : public SaveTest, public ::testing::WithParamInterface<TargetCase> {
  protected:
    // Runs even when an assertion has ended the test early; -1 marks a descriptor that was not
    // opened.
    void TearDown() override {
        if (reader_ >= 0) ::close(reader_);
        if (socket_ >= 0) ::close(socket_);
    }

    // Creates the target and returns its path, or an empty string if that failed, which the test
    // turns into a failure with the text of errno.
    QString make(Target target) {
        const QString path = pathOf(QStringLiteral("target"));
        const QByteArray name = QFile::encodeName(path);
        switch (target) {
            case Target::FifoWithReader:
            case Target::FifoWithoutReader:
                if (::mkfifo(name.constData(), 0666) != 0) break;
                if (target == Target::FifoWithReader) {
                    // O_NONBLOCK lets the reading end open at once, though no writer is there yet.
                    reader_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
                }
                return path;
            case Target::Socket: {
                socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                // The structure starts zeroed and the copy stops one byte short of the array, so
                // the path stays null-terminated.
                std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
                // It is bind that creates the socket's file at the path.
                if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    break;
                }
                return path;
            }
            case Target::Folder:
                return QDir(folder_.path()).mkdir(QStringLiteral("target")) ? path : QString();
            case Target::Device:
                // Lies outside the test's folder and fails any write for lack of space. The test
                // expects the regular-file message instead, so the refusal must not come from a
                // write.
                return QStringLiteral("/dev/full");
        }
        return QString();
    }

    int reader_ = -1;
    int socket_ = -1;
};

TEST_P(NonRegularTargetTest, IsRefusedWithAnErrorBoxNamingTheFile) {
    const QString path = make(GetParam().target);
    ASSERT_FALSE(path.isEmpty()) << std::strerror(errno);

    save(kReport, path);

    ASSERT_EQ(controls_.messages().size(), 1u);
    const RecordingControls::Message& box = controls_.messages().front();
    EXPECT_EQ(box.icon, MessageIcon::Error);
    // Compared whole, not in part: all kinds of target must give the same reason, whatever error
    // the system itself would report for them.
    EXPECT_EQ(box.text, QStringLiteral("The analysis could not be saved to \"%1\": it is not a "
                                       "regular file.")
                            .arg(path));
    if (reader_ >= 0) {
        char byte = 0;
        // On this non-blocking end, 0 means that the FIFO is empty and no writer holds it open. A
        // byte of the record would give 1, a writing end left open would give -1.
        EXPECT_EQ(::read(reader_, &byte, 1), 0) << "the record went into the FIFO";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NonRegularTargetTest,
    ::testing::Values(TargetCase{"FifoWithoutReader", Target::FifoWithoutReader},
                      TargetCase{"FifoWithReader", Target::FifoWithReader},
                      TargetCase{"Socket", Target::Socket}, TargetCase{"Folder", Target::Folder},
                      TargetCase{"Device", Target::Device}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik
