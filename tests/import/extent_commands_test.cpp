/*
 * Runs the Import, Add, Apply and coordinate system commands against in-memory fakes and checks
 * what they leave behind. A fake picker hands a path to the command, a fake reader turns that path
 * into an extent or a failure, and the recording controls keep every box, caption and message for
 * comparison. The table covers single clicks from a given starting state, and the fixtures after
 * it run several clicks on one shared state, so that a flag or source left by one click shows in
 * the next. Message answers are queued before the click that raises the question.
 */
#include "import/commands/extent_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_controls.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;
using catalog::Extent;
using catalog::Pick;
using catalog::PickKind;
using testing::RecordingControls;

// ---- fakes -----------------------------------------------------------------

class FakePicker : public CatalogPicker {
  public:
    // An empty answer stands for a cancelled dialog. The same answer is given however often the
    // dialog is opened, so a second opening shows only in the count.
    explicit FakePicker(std::optional<QString> answer) : answer_(std::move(answer)) {}
    std::optional<QString> DoModalOpen() override {
        ++opened;
        return answer_;
    }
    int opened = 0;

  private:
    std::optional<QString> answer_;
};

// How reading a picked item ends.
enum class Read { Envelope, NoExtent, Cancelled, BrokenFile };

// One picked path as the fake reader sees it. The envelope is returned only when the read ends as
// Envelope, and an empty system means data without a coordinate system. Item() fills the members
// by position, so their order matters there.
struct FakeItem {
    PickKind kind = PickKind::Dataset;
    Read read = Read::Envelope;
    Extent envelope;
    QString layerText;
    std::optional<CoordinateSystem> system;
    // Its extent read into other systems, by their keys; a system missing
    // here cannot take the data.
    std::map<QString, Extent> reprojected = {};
};

// A number apart from the one for missing extents, so that the broken file rows can show that the
// reader's failure reaches the caller with its number unchanged.
constexpr std::int32_t kGdalFailure = 1;

// Looks items up by path and notes each call in order before it does anything else, so a call that
// goes on to fail is in the list too. The lookup uses at(), which throws std::out_of_range for a
// path that a test did not set up.
class FakeReader : public DatasetReader {
  public:
    std::map<QString, FakeItem> items;
    QStringList calls;

    Pick Identify(const QString& path) override {
        calls << u"Identify "_s + path;
        const FakeItem& item = items.at(path);
        return {item.kind, item.layerText, path};
    }
    std::optional<catalog::DatasetExtent> ReadExtent(
        const QString& path, const std::optional<CoordinateSystem>& planIn) override {
        calls << u"ReadExtent "_s + path + (planIn ? u" in "_s + planIn->key : QString());
        const FakeItem& item = items.at(path);
        // How the read ends is settled before any coordinate system is looked at: an item that is
        // broken, cancelled or without extent ends that way whatever system was asked for.
        switch (item.read) {
            case Read::NoExtent:
                throw Failure(failure_number::kExceptionOnDataset, u"Exception on dataset"_s);
            case Read::BrokenFile:
                throw Failure(kGdalFailure, u"file is truncated"_s);
            case Read::Cancelled:
                return std::nullopt;
            case Read::Envelope:
                break;
        }
        // The envelope is returned as stored when no system is asked for, when the item has none,
        // or when both keys are equal. Data without a system take the one asked for: local.shp
        // read in utm18 keeps its numbers and is reported as utm18, with no system listed as
        // reprojected from.
        if (!planIn || !item.system || planIn->key == item.system->key)
            return catalog::DatasetExtent{item.envelope, planIn ? planIn : item.system, {}};
        // wells.shp read in utm18 finds its prepared extent, X 10 to 320 and Y 300 to 390, and
        // reports NAD27 as the system it came from. With no entry for the key the read fails,
        // which is how a test makes data impossible to reproject.
        const auto reprojected = item.reprojected.find(planIn->key);
        if (reprojected == item.reprojected.end())
            throw Failure(failure_number::kCannotReproject, u"Cannot reproject "_s + path);
        return catalog::DatasetExtent{reprojected->second, planIn, {*item.system}};
    }
    // The real comparison is GDAL's; here equal keys are one system.
    bool SameSystem(const CoordinateSystem& one, const CoordinateSystem& other) override {
        calls << u"SameSystem "_s + one.key + u" "_s + other.key;
        return one.key == other.key;
    }
};

// ---- the data --------------------------------------------------------------

const QString kPathA = u"/data/a.gpkg/parcels"_s;
const QString kPathB = u"/data/a.gpkg/roads"_s;
// Every bound different, so a crossed box shows.
constexpr Extent kEnvelopeA{.minX = 100, .minY = 200, .maxX = 300.5, .maxY = 400};
// Wider than A in X and narrower in Y, so their union takes both X bounds from B and both Y bounds
// from A. A command that simply kept the first or the last extent would fail the comparison.
constexpr Extent kEnvelopeB{.minX = 50, .minY = 250, .maxX = 350, .maxY = 380};

// What a box holds while it has no number. The table expects an exact match: "minimum X Value", or
// a blank after the text, counts as typed text and ends in a type mismatch.
const QString kMinX = u"Minimum X Value"_s;
const QString kMaxX = u"Maximum X Value"_s;
const QString kMinY = u"Minimum Y Value"_s;
const QString kMaxY = u"Maximum Y Value"_s;
// Both X boxes come before both Y boxes, unlike Extent, which lists the two minimums first. Each
// array of four texts in these tests follows this order, and so do the expected log lines.
constexpr std::array kBoxes{Control::txtMinX, Control::txtMaxX, Control::txtMinY, Control::txtMaxY};

// This whole sentence is the title of the message box; its text is the name of the layer. Titles
// are compared in full, line break included, both in the log and when the buttons are checked.
const QString kLayerFileTitle =
    u"Why would you want to select a layer file (only stores pointers to data)?\r\n"
    u"Please slect a file that stores spatial data!"_s;
const QString kWarningTitle = u"Overwrite Warning"_s;
const QString kDatatypeTitle = u"Try a different datatype!"_s;
const QString kSystemsTitle = u"Coordinate Systems Differ"_s;
const QString kReprojectTitle = u"Coordinate System"_s;

// Only the beginning of the log line: the table test drops every line that starts with it,
// whatever caption follows.
const QString kSystemCaptionLog = u"setCaption lblCoordinateSystem"_s;
const QString kWarningLog =
    u"messageBox Overwrite Warning | This will overwrite all previously loaded extents!"_s;
const QString kDatatypeLog = u"messageBox Try a different datatype! | Exception on datatype"_s;
const QString kLayerFileLog = u"messageBox "_s + kLayerFileTitle + u" | Parcels layer"_s;
const QStringList kImportedALog{u"setText txtMinX 100"_s, u"setText txtMaxX 300.5"_s,
                                u"setText txtMinY 200"_s, u"setText txtMaxY 400"_s};

// Each of the three boxes this module shows has fixed buttons and icon.
void ExpectMessageStyles(const RecordingControls& controls) {
    for (const RecordingControls::Message& message : controls.messages()) {
        if (message.title == kLayerFileTitle) {
            EXPECT_EQ(message.buttons, MessageButtons::Ok);
            EXPECT_EQ(message.icon, MessageIcon::Information);
        } else if (message.title == kWarningTitle) {
            EXPECT_EQ(message.buttons, MessageButtons::OkCancel);
            EXPECT_EQ(message.icon, MessageIcon::None);
        } else if (message.title == kSystemsTitle) {
            EXPECT_EQ(message.buttons, MessageButtons::ReprojectCancel);
            EXPECT_EQ(message.icon, MessageIcon::Warning);
        } else if (message.title == kReprojectTitle) {
            EXPECT_EQ(message.buttons, MessageButtons::ReprojectCancel);
            EXPECT_EQ(message.icon, MessageIcon::Information);
        } else if (message.title == kDatatypeTitle) {
            EXPECT_EQ(message.buttons, MessageButtons::Ok);
            EXPECT_EQ(message.icon, MessageIcon::Error);
        } else {
            // A title without a branch above fails the test, so a new message box has to be given
            // its buttons and icon here before a test that checks styles can pass.
            ADD_FAILURE() << "unexpected message box " << message.title.toStdString();
        }
    }
}

// Writes through the recording controls, so these four lines enter the log as well. A test that
// compares the log has to leave them out first.
void SetBoxes(RecordingControls& controls, const std::array<QString, 4>& texts) {
    for (std::size_t i = 0; i < kBoxes.size(); ++i) controls.setText(kBoxes[i], texts[i]);
}

std::array<QString, 4> Boxes(const RecordingControls& controls) {
    std::array<QString, 4> texts;
    for (std::size_t i = 0; i < kBoxes.size(); ++i) texts[i] = controls.text(kBoxes[i]);
    return texts;
}

// ---- one click, as a table -------------------------------------------------

enum class Command { Import, Add };

// One row of the table: the state before the click, what the dialog and reader answer, and the
// state expected after it. Rows are filled by position, so a new field has to be added to each row
// in the same place.
struct ClickCase {
    const char* name;
    Command command;
    // Before the click (boxes in the order txtMinX, txtMaxX, txtMinY, txtMaxY).
    std::array<QString, 4> boxes;
    // "Unknown" in exactly this spelling means no source yet, and Add replaces it with the path.
    // Any other text is kept and the path appended, so "unknown" becomes "unknown,
    // /data/a.gpkg/parcels".
    QString sources;
    // Decides whether Import warns before it overwrites. In the rows below Import leaves it as it
    // was, while Add sets it unless it fails, even when its dialog is cancelled.
    bool extentLoaded;
    bool confirmed;  // the dialog returns kPathA, else it is cancelled
    FakeItem item;
    // Left empty where no question is expected, or where the box has nothing but an OK button.
    std::vector<MessageAnswer> answers;
    // After the click.
    QStringList log;
    QString sourcesAfter;
    bool extentLoadedAfter;
    // The number of the Failure thrown, or empty when the click has to return normally.
    std::optional<std::int32_t> failure;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.name; }

const std::array<QString, 4> kPlaceholders{kMinX, kMaxX, kMinY, kMaxY};
// Leaves the item without a coordinate system and without reprojected extents. The table therefore
// never meets a question about systems; the tests of systems set those members themselves.
FakeItem Item(PickKind kind, Read read, Extent envelope = {}, QString layerText = {}) {
    return {kind, read, envelope, std::move(layerText), std::nullopt, {}};
}
// This and the constants around it are built at start-up in the order they are written, and the
// table copies them, so they have to stay above it.
const FakeItem kDatasetA = Item(PickKind::Dataset, Read::Envelope, kEnvelopeA);
const FakeItem kLayerFile = Item(PickKind::LayerFile, Read::Envelope, {}, u"Parcels layer"_s);
const FakeItem kOtherKind = Item(PickKind::Other, Read::Envelope);
const FakeItem kNoExtent = Item(PickKind::Dataset, Read::NoExtent);
const FakeItem kReadCancelled = Item(PickKind::Dataset, Read::Cancelled, kEnvelopeA);
const FakeItem kBrokenFile = Item(PickKind::Dataset, Read::BrokenFile);

constexpr auto kTypeMismatch = failure_number::kTypeMismatch;
constexpr auto kNoExtentFailure = failure_number::kExceptionOnDataset;

// Columns: name, command; boxes, sources and flag before; dialog confirmed,
// item, message answers; log, sources, flag after, failure.
// clang-format off
const ClickCase kClickCases[] = {
    // Import
    {"ImportAfterStartUp", Command::Import, kPlaceholders, u"Unknown"_s, false, true, kDatasetA,
     {}, kImportedALog, kPathA, false, {}},
    {"ImportOverTypedNumbers", Command::Import, {u"1"_s, u"9999"_s, u"2"_s, u"9999"_s},
     u"Unknown"_s, false, true, kDatasetA, {}, kImportedALog, kPathA, false, {}},
    {"ImportAfterAddWarnsAndOkReplaces", Command::Import, {u"0"_s, u"1"_s, u"0"_s, u"1"_s},
     u"/data/b.shp"_s, true, true, kDatasetA, {MessageAnswer::Ok},
     QStringList{kWarningLog} + kImportedALog, kPathA, true, {}},
    {"ImportAfterAddWarningCancelled", Command::Import, {u"0"_s, u"1"_s, u"0"_s, u"1"_s},
     u"/data/b.shp"_s, true, true, kDatasetA, {MessageAnswer::Cancel}, {kWarningLog},
     u"/data/b.shp"_s, true, {}},
    {"ImportDialogCancelled", Command::Import, {u"0"_s, u"1"_s, u"0"_s, u"1"_s},
     u"/data/b.shp"_s, true, false, kDatasetA, {}, {}, u"/data/b.shp"_s, true, {}},
    {"ImportLayerFileWhileLoadedOnlyNotifies", Command::Import, kPlaceholders, u"Unknown"_s,
     true, true, kLayerFile, {}, {kLayerFileLog}, u"Unknown"_s, true, {}},
    {"ImportOtherKind", Command::Import, kPlaceholders, u"Unknown"_s, false, true, kOtherKind,
     {}, {kDatatypeLog}, u"Unknown"_s, false, {}},
    {"ImportNoExtentFailsBeforeAnyWarning", Command::Import, {u"0"_s, u"1"_s, u"0"_s, u"1"_s},
     u"/data/b.shp"_s, true, true, kNoExtent, {}, {}, u"/data/b.shp"_s, true, kNoExtentFailure},
    {"ImportReadCancelledChangesNothing", Command::Import, {u"0"_s, u"1"_s, u"0"_s, u"1"_s},
     u"/data/b.shp"_s, true, true, kReadCancelled, {}, {}, u"/data/b.shp"_s, true, {}},
    {"ImportBrokenFileFails", Command::Import, kPlaceholders, u"Unknown"_s, true, true,
     kBrokenFile, {}, {}, u"Unknown"_s, true, kGdalFailure},

    // Add
    {"AddAfterStartUp", Command::Add, kPlaceholders, u"Unknown"_s, false, true, kDatasetA, {},
     kImportedALog, kPathA, true, {}},
    {"AddTypedNumbersWithUnknownSource", Command::Add,
     {u"150"_s, u"250"_s, u"150"_s, u"500"_s}, u"Unknown"_s, false, true, kDatasetA, {},
     {u"setText txtMinX 100"_s, u"setText txtMaxX 300.5"_s}, kPathA, true, {}},
    {"AddOnlyMinXTypedAndSmaller", Command::Add, {u"50"_s, kMaxX, kMinY, kMaxY}, u"Unknown"_s,
     false, true, kDatasetA, {},
     {u"setText txtMaxX 300.5"_s, u"setText txtMinY 200"_s, u"setText txtMaxY 400"_s}, kPathA,
     true, {}},
    {"AddOnlyMinXTypedAndLarger", Command::Add, {u"150"_s, kMaxX, kMinY, kMaxY}, u"Unknown"_s,
     false, true, kDatasetA, {}, kImportedALog, kPathA, true, {}},
    {"AddEqualBoundsKeepTheirText", Command::Add, {u"100.0"_s, u"300.50"_s, u"2E2"_s, u" 400"_s},
     u"/data/b.shp"_s, false, true, kDatasetA, {}, {}, u"/data/b.shp, "_s + kPathA, true, {}},
    {"AddInsideTheExtentOnlyAppendsSource", Command::Add,
     {u"-1000"_s, u"1000"_s, u"-1000"_s, u"1000"_s}, u"/data/b.shp"_s, true, true, kDatasetA,
     {}, {}, u"/data/b.shp, "_s + kPathA, true, {}},
    {"AddSourceInOtherCaseIsNoUnknown", Command::Add, kPlaceholders, u"unknown"_s, false, true,
     kDatasetA, {}, kImportedALog, u"unknown, "_s + kPathA, true, {}},
    {"AddLettersInThirdBoxStopThere", Command::Add, {u"150"_s, u"250"_s, u"abc"_s, u"150"_s},
     u"/data/b.shp"_s, false, true, kDatasetA, {},
     {u"setText txtMinX 100"_s, u"setText txtMaxX 300.5"_s}, u"/data/b.shp"_s, false,
     kTypeMismatch},
    {"AddPlaceholderInOtherCaseIsNoPlaceholder", Command::Add,
     {u"minimum X Value"_s, kMaxX, kMinY, kMaxY}, u"Unknown"_s, false, true, kDatasetA, {}, {},
     u"Unknown"_s, false, kTypeMismatch},
    {"AddPlaceholderWithTrailingBlankIsNoPlaceholder", Command::Add,
     {kMinX, u"Maximum X Value "_s, kMinY, kMaxY}, u"Unknown"_s, false, true, kDatasetA, {},
     {u"setText txtMinX 100"_s}, u"Unknown"_s, false, kTypeMismatch},
    {"AddDialogCancelledSetsTheFlag", Command::Add, kPlaceholders, u"Unknown"_s, false, false,
     kDatasetA, {}, {}, u"Unknown"_s, true, {}},
    {"AddLayerFileNotifiesAndSetsTheFlag", Command::Add, kPlaceholders, u"Unknown"_s, false, true,
     kLayerFile, {}, {kLayerFileLog}, u"Unknown"_s, true, {}},
    {"AddOtherKindSetsTheFlag", Command::Add, kPlaceholders, u"Unknown"_s, false, true,
     kOtherKind, {}, {kDatatypeLog}, u"Unknown"_s, true, {}},
    {"AddNoExtentFailsWithoutTheFlag", Command::Add, kPlaceholders, u"Unknown"_s, false, true,
     kNoExtent, {}, {}, u"Unknown"_s, false, kNoExtentFailure},
    {"AddReadCancelledOnlySetsTheFlag", Command::Add, kPlaceholders, u"Unknown"_s, false, true,
     kReadCancelled, {}, {}, u"Unknown"_s, true, {}},
    {"AddBrokenFileFailsWithoutTheFlag", Command::Add, kPlaceholders, u"Unknown"_s, false, true,
     kBrokenFile, {}, {}, u"Unknown"_s, false, kGdalFailure},
};
// clang-format on

class OneClick : public ::testing::TestWithParam<ClickCase> {};

// Sets up one row, makes one click and compares everything it may have changed. The log has to
// match line for line, so a needless write fails as well. With 150, 250, 150 and 500 typed, adding
// A writes only 100 and 300.5, because 150 is already below 200 and 500 above 400.
TEST_P(OneClick, HasExactlyTheseEffects) {
    const ClickCase& c = GetParam();
    RecordingControls controls;
    SetBoxes(controls, c.boxes);
    // Taken after the boxes are filled, so that its length tells where the click's own lines
    // begin.
    const QStringList setUpLog = controls.log();
    for (MessageAnswer answer : c.answers) controls.answerNextMessage(answer);
    AnalysisState state;
    state.varSources = c.sources;
    state.blnExtentLoaded = c.extentLoaded;
    FakePicker picker(c.confirmed ? std::optional(kPathA) : std::nullopt);
    FakeReader reader;
    reader.items[kPathA] = c.item;

    ExtentCoordinateSystem system;

    std::optional<std::int32_t> failure;
    // Only Failure is caught. Another kind of exception ends the test as an error rather than
    // passing for an expected failure.
    try {
        if (c.command == Command::Import) {
            cmdImport_Click(state, system, controls, picker, reader);
        } else {
            cmdAdd_Click(state, system, controls, picker, reader);
        }
    } catch (const Failure& f) {
        failure = f.number();
        // The fake throws only the first line of this text. The path and the explanation must
        // therefore be added by the command, which still has to keep the failure's number.
        if (f.number() == kNoExtentFailure) {
            // The fixed text first, then the item picked.
            EXPECT_EQ(f.description(), u"Exception on dataset\r\n\r\n"_s + kPathA +
                                           u" holds no spatial extent: it is a table or another "
                                           u"dataset without geometry."_s);
        }
    }

    EXPECT_EQ(picker.opened, 1);
    // A failure does not undo earlier writes. In the row with "abc" in the third box, the two X
    // boxes have already been widened when the text is reached, while the sources and the flag
    // stay as they were.
    EXPECT_EQ(failure, c.failure);
    // The coordinate system's label has tests of its own below.
    QStringList log = controls.log().mid(setUpLog.size());
    log.removeIf([](const QString& line) { return line.startsWith(kSystemCaptionLog); });
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(state.varSources, c.sourcesAfter);
    EXPECT_EQ(state.blnExtentLoaded, c.extentLoadedAfter);
    ExpectMessageStyles(controls);
    // A cancelled dialog leaves no path, so the reader must not be called at all, not even to
    // identify an item.
    if (!c.confirmed) {
        EXPECT_TRUE(reader.calls.isEmpty());
    }
    // Import and Add write only the boxes and the two fields above.
    EXPECT_EQ(state.strAnalysis, QString());
    EXPECT_EQ(state.dblMinX, 0);
    EXPECT_EQ(state.dblMaxY, 0);
}

// The row names become test names, so each has to be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(ImportAndAdd, OneClick, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sequences of clicks ---------------------------------------------------

class ClickSequence : public ::testing::Test {
  protected:
    // GoogleTest builds the fixture anew for each test, so clicks share state within a test but
    // not between tests. The sources start as "Unknown", as in the start-up rows of the table.
    ClickSequence() {
        reader.items[kPathA] = kDatasetA;
        reader.items[kPathB] = Item(PickKind::Dataset, Read::Envelope, kEnvelopeB);
        reader.items[u"/data/empty.gpkg/owners"_s] = kNoExtent;
        state.varSources = u"Unknown"_s;
    }
    void Import(std::optional<QString> path) {
        FakePicker picker(std::move(path));
        cmdImport_Click(state, system, controls, picker, reader);
    }
    void Add(std::optional<QString> path) {
        FakePicker picker(std::move(path));
        cmdAdd_Click(state, system, controls, picker, reader);
    }
    // Counts from the start of the test, not from the last click, so an unchanged number means
    // that the latest click did not warn.
    int Warnings() const {
        return static_cast<int>(
            std::count_if(controls.messages().begin(), controls.messages().end(),
                          [](const auto& message) { return message.title == kWarningTitle; }));
    }

    RecordingControls controls;
    FakeReader reader;
    AnalysisState state;
    ExtentCoordinateSystem system;
};

// The smaller minimum and the larger maximum of A and B, box by box.
const std::array<QString, 4> kUnionOfAAndB{u"50"_s, u"350"_s, u"200"_s, u"400"_s};

TEST_F(ClickSequence, AddTwoDatasetsGivesTheirUnion) {
    Add(kPathA);
    Add(kPathB);
    EXPECT_EQ(Boxes(controls), kUnionOfAAndB);
    EXPECT_EQ(state.varSources, kPathA + u", "_s + kPathB);
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(ClickSequence, ImportThenAddGivesTheUnion) {
    Import(kPathA);
    Add(kPathB);
    EXPECT_EQ(Boxes(controls), kUnionOfAAndB);
    EXPECT_EQ(state.varSources, kPathA + u", "_s + kPathB);
}

// Add sets the flag, and an Import confirmed with OK replaces the extent without clearing it, so
// the next Import asks again. Cancelling that one keeps B. Only after Apply has cleared the flag
// does Import go through unasked, with the count still at 2.
TEST_F(ClickSequence, ImportAfterAddAsksEveryTimeUntilApply) {
    Add(kPathA);
    controls.answerNextMessage(MessageAnswer::Ok);
    Import(kPathB);
    EXPECT_EQ(Boxes(controls), (std::array{u"50"_s, u"350"_s, u"250"_s, u"380"_s}));
    EXPECT_EQ(state.varSources, kPathB);
    EXPECT_TRUE(state.blnExtentLoaded);

    controls.answerNextMessage(MessageAnswer::Cancel);
    Import(kPathA);
    EXPECT_EQ(Warnings(), 2);
    EXPECT_EQ(state.varSources, kPathB);

    controls.setText(Control::cmbAccuracy, u"0.001"_s);
    cmdApply_Click(state, controls);
    EXPECT_FALSE(state.blnExtentLoaded);
    Import(kPathA);
    EXPECT_EQ(Warnings(), 2);
    EXPECT_EQ(state.varSources, kPathA);
}

// No answer is queued for the warning, so this checks only that it appears, not what Import does
// afterwards.
TEST_F(ClickSequence, CancelledAddStillArmsTheWarning) {
    Add(std::nullopt);
    Import(kPathA);
    EXPECT_EQ(Warnings(), 1);
}

// The failure leaves Add before the flag is set, unlike a cancelled dialog, so the Import that
// follows has nothing to warn about.
TEST_F(ClickSequence, FailedAddDoesNotArmTheWarning) {
    EXPECT_THROW(Add(u"/data/empty.gpkg/owners"_s), Failure);
    Import(kPathA);
    EXPECT_EQ(Warnings(), 0);
    EXPECT_EQ(state.varSources, kPathA);
}

// ---- the coordinate system of the extent -----------------------------------

const CoordinateSystem kUtm18{u"WGS 84 / UTM zone 18N"_s, u"EPSG:32618"_s, u"metre"_s, 0,
                              u"utm18"_s};
// The last member is the key, by which the fake reader compares systems and finds reprojected
// extents. Captions and questions use the name, the code and, in the caption, the unit.
const CoordinateSystem kNad27{u"NAD27"_s, u"EPSG:4267"_s, u"degree"_s, 0.0174532925199433,
                              u"nad27"_s};
const QString kPathC = u"/data/wells.shp"_s;
const QString kPathPlain = u"/data/local.shp"_s;
// Chosen so that mixing degrees into A's extent would show. Joined as they are, the boxes would
// read -74, 900, 40 and 400 instead of the 10, 320, 200 and 400 that the extent in UTM gives.
constexpr Extent kEnvelopeC{.minX = -74, .minY = 40, .maxX = 900, .maxY = 41};
// C read into UTM 18N, and A into NAD27.
constexpr Extent kEnvelopeCInUtm{.minX = 10, .minY = 300, .maxX = 320, .maxY = 390};
constexpr Extent kEnvelopeAInNad27{.minX = -75.1, .minY = 40.1, .maxX = -74.9, .maxY = 40.2};
const QString kQuestion =
    u"The extent is planned in WGS 84 / UTM zone 18N (EPSG:32618), but /data/wells.shp is in "
    u"NAD27 (EPSG:4267).\r\nReproject it into WGS 84 / UTM zone 18N (EPSG:32618)? Its extent is "
    u"then that of every vertex transformed."_s;
const QString kUtmCaption = u"WGS 84 / UTM zone 18N (EPSG:32618), metre"_s;

class FakeSystemPicker : public SystemPicker {
  public:
    // An empty answer stands for a cancelled choice. The current system passed to PickSystem is
    // ignored.
    explicit FakeSystemPicker(std::optional<CoordinateSystem> answer)
        : answer_(std::move(answer)) {}
    std::optional<CoordinateSystem> PickSystem(const std::optional<CoordinateSystem>&) override {
        return answer_;
    }

  private:
    std::optional<CoordinateSystem> answer_;
};

class SystemSequence : public ClickSequence {
  protected:
    // A and B are in UTM 18N, C is in NAD27 and the plain file has no system. B gets no extent in
    // NAD27 on purpose: a later test relies on that read failing.
    SystemSequence() {
        reader.items[kPathA].system = kUtm18;
        reader.items[kPathA].reprojected = {{kNad27.key, kEnvelopeAInNad27}};
        reader.items[kPathB] = Item(PickKind::Dataset, Read::Envelope, kEnvelopeB);
        reader.items[kPathB].system = kUtm18;
        reader.items[kPathC] = Item(PickKind::Dataset, Read::Envelope, kEnvelopeC);
        reader.items[kPathC].system = kNad27;
        reader.items[kPathC].reprojected = {{kUtm18.key, kEnvelopeCInUtm}};
        reader.items[kPathPlain] = Item(PickKind::Dataset, Read::Envelope, kEnvelopeC);
    }
    // Keeps the order in which the boxes were shown. The default title is that of the question
    // asked on Import and Add; picking another system for loaded data asks under kReprojectTitle.
    std::vector<QString> Questions(const QString& title = kSystemsTitle) const {
        std::vector<QString> texts;
        for (const auto& message : controls.messages())
            if (message.title == title) texts.push_back(message.text);
        return texts;
    }
    QString Caption() const { return controls.caption(Control::lblCoordinateSystem); }
    void PickSystem(std::optional<CoordinateSystem> answer) {
        FakeSystemPicker picker(std::move(answer));
        cmdCoordinateSystem_Click(system, controls, picker, reader);
    }
};

// Cancel on the question counts like a cancelled dialog: boxes, sources and caption stay, but Add
// still sets the flag that makes the next Import warn.
TEST_F(SystemSequence, AddInAnotherSystemAsksAndCancelChangesNothingButTheFlag) {
    Import(kPathA);
    EXPECT_EQ(Caption(), kUtmCaption);
    const std::array<QString, 4> before = Boxes(controls);
    controls.answerNextMessage(MessageAnswer::Cancel);
    Add(kPathC);
    EXPECT_EQ(Questions(), std::vector{kQuestion});
    EXPECT_EQ(Boxes(controls), before);
    EXPECT_EQ(state.varSources, kPathA);
    EXPECT_TRUE(state.blnExtentLoaded);
    EXPECT_TRUE(system.reprojectedFrom.empty());
    EXPECT_EQ(system.sources, QStringList{kPathA});
    EXPECT_EQ(Caption(), kUtmCaption);
    ExpectMessageStyles(controls);
}

TEST_F(SystemSequence, ReprojectWidensByTheDataInTheExtentsSystemAndSaysFromWhat) {
    Import(kPathA);
    controls.answerNextMessage(MessageAnswer::Ok);
    Add(kPathC);
    // C's extent in UTM, never its degrees.
    EXPECT_EQ(Boxes(controls), (std::array{u"10"_s, u"320"_s, u"200"_s, u"400"_s}));
    EXPECT_TRUE(reader.calls.contains(u"ReadExtent "_s + kPathC + u" in utm18"_s));
    EXPECT_EQ(state.varSources, kPathA + u", "_s + kPathC);
    EXPECT_EQ(Caption(), kUtmCaption + u", reprojected from NAD27 (EPSG:4267)"_s);
    // Data already in the system ask nothing.
    Add(kPathB);
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_EQ(system.sources, (QStringList{kPathA, kPathC, kPathB}));
    // Import starts afresh in the data's own system.
    controls.answerNextMessage(MessageAnswer::Ok);  // the overwrite warning
    // The system was taken from data and not picked by the user, so Import replaces it with NAD27
    // instead of asking to reproject. The list of systems reprojected from starts empty again.
    Import(kPathC);
    EXPECT_EQ(Questions().size(), 1u);
    EXPECT_TRUE(system.reprojectedFrom.empty());
    EXPECT_EQ(Caption(), u"NAD27 (EPSG:4267), degree"_s);
    ExpectMessageStyles(controls);
}

// No question is shown before the failure, so the command has to try the read in the extent's
// system first and ask only once it has worked.
TEST_F(SystemSequence, DataThatCannotBeReprojectedChangeNothing) {
    reader.items[kPathC].reprojected.clear();
    Import(kPathA);
    const std::array<QString, 4> before = Boxes(controls);
    EXPECT_THROW(Add(kPathC), Failure);
    EXPECT_EQ(Boxes(controls), before);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(state.varSources, kPathA);
    EXPECT_EQ(system.sources, QStringList{kPathA});
}

TEST_F(SystemSequence, NoQuestionWhenTheSystemsAgreeOrEitherSideHasNone) {
    struct Case {
        const char* name;
        std::vector<QString> picks;  // Import the first, Add the rest
        QString caption;
    };
    const Case cases[] = {
        {"SameSystem", {kPathA, kPathB}, kUtmCaption},
        {"AddedHasNone", {kPathA, kPathPlain}, kUtmCaption},
        {"ExtentHasNone", {kPathPlain, kPathC}, u"NAD27 (EPSG:4267), degree"_s},
        {"NeitherHasOne", {kPathPlain, kPathPlain}, u"no coordinate system"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls = RecordingControls();
        system = {};
        // Add in the case before has set this flag. Left set, it would make the next case's first
        // Import raise the overwrite warning, for which no answer is queued.
        state.blnExtentLoaded = false;
        Import(c.picks.front());
        for (std::size_t i = 1; i < c.picks.size(); ++i) Add(c.picks[i]);
        EXPECT_TRUE(Questions().empty());
        EXPECT_TRUE(system.reprojectedFrom.empty());
        EXPECT_EQ(Caption(), c.caption);
    }
}

TEST_F(SystemSequence, TypedExtentHasNoSystemAndAddTakesTheDatasets) {
    SetBoxes(controls, {u"0"_s, u"1"_s, u"0"_s, u"1"_s});
    Add(kPathC);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(Caption(), u"NAD27 (EPSG:4267), degree"_s);
    // Typing afterwards keeps what the data said.
    controls.setText(Control::txtMinX, u"-80"_s);
    // The text is written straight into the box and no command runs, so the system taken from the
    // data has to stay in place.
    EXPECT_EQ(system.system->key, kNad27.key);
}

TEST_F(SystemSequence, APickedSystemPlansTypedExtentsAndLaterImportsInIt) {
    SetBoxes(controls, {u"0"_s, u"1"_s, u"0"_s, u"1"_s});
    PickSystem(kUtm18);
    // A typed extent is taken as in it: nothing is read or asked.
    EXPECT_TRUE(reader.calls.isEmpty());
    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(Boxes(controls), (std::array{u"0"_s, u"1"_s, u"0"_s, u"1"_s}));
    EXPECT_EQ(Caption(), kUtmCaption);
    // Import keeps the chosen system and reprojects into it.
    controls.answerNextMessage(MessageAnswer::Ok);
    // The answer queued above is for the question about systems, since without an Add there is no
    // overwrite warning. The boxes are replaced, not widened: the typed 0 would otherwise remain
    // as the minimum X in place of 10.
    Import(kPathC);
    EXPECT_EQ(Questions(), std::vector{kQuestion});
    EXPECT_EQ(Boxes(controls), (std::array{u"10"_s, u"320"_s, u"300"_s, u"390"_s}));
    EXPECT_TRUE(system.chosen);
    EXPECT_EQ(Caption(), kUtmCaption + u", reprojected from NAD27 (EPSG:4267)"_s);
    PickSystem(std::nullopt);  // cancelled
    EXPECT_EQ(system.system->key, kUtm18.key);
}

// Once data are loaded, another system cannot simply be declared: each source has to be read again
// in it, after a question. The cases that change nothing come first, so that all of them compare
// with the same boxes.
TEST_F(SystemSequence, APickedSystemReadsTheLoadedDataAgainAfterReproject) {
    Import(kPathA);
    Add(kPathB);
    const std::array<QString, 4> before = Boxes(controls);
    struct Case {
        const char* name;
        std::optional<CoordinateSystem> picked;
        std::optional<MessageAnswer> answer;  // to the question, when one comes
    };
    const Case cases[] = {
        {"the same system asks nothing", kUtm18, std::nullopt},
        {"cancelled question", kNad27, MessageAnswer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Questions pile up over the cases, so the count before the pick is subtracted to see what
        // this pick alone asked.
        const std::size_t asked = Questions(kReprojectTitle).size();
        if (c.answer) controls.answerNextMessage(*c.answer);
        PickSystem(c.picked);
        EXPECT_EQ(Questions(kReprojectTitle).size() - asked, c.answer ? 1u : 0u);
        EXPECT_EQ(Boxes(controls), before);
    }
    // B cannot be read in NAD27: nothing changes, the error says why.
    controls.answerNextMessage(MessageAnswer::Ok);
    // A has an extent in NAD27 and B has none. The boxes must still hold the old union afterwards,
    // so nothing may be written until every source has been read.
    EXPECT_THROW(PickSystem(kNad27), Failure);
    EXPECT_EQ(Boxes(controls), before);
    EXPECT_EQ(system.system->key, kUtm18.key);

    // B now gets the same extent in NAD27 as A, so their union is that extent itself, -75.1 to
    // -74.9 and 40.1 to 40.2.
    reader.items[kPathB].reprojected = {{kNad27.key, kEnvelopeAInNad27}};
    controls.answerNextMessage(MessageAnswer::Ok);
    PickSystem(kNad27);
    EXPECT_EQ(Boxes(controls), (std::array{u"-75.1"_s, u"-74.9"_s, u"40.1"_s, u"40.2"_s}));
    // Both sources came from UTM 18N, which is listed once and not once per source, so the caption
    // names it a single time.
    EXPECT_EQ(system.reprojectedFrom.size(), 1u);
    EXPECT_EQ(Caption(),
              u"NAD27 (EPSG:4267), degree, reprojected from WGS 84 / UTM zone 18N (EPSG:32618)"_s);
    ExpectMessageStyles(controls);
}

}  // namespace
}  // namespace tarvik::import
