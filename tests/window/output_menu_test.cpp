/*
 * Checks the context menu of the window's output area: where it opens, when its entries can be
 * chosen, and what they put on the clipboard or into a file. The tests drive a window through
 * simulated clicks, typing and keys, and read the results from labels, the clipboard, saved files
 * and queues_. That object both answers the save dialogs and records messages, so a test pushes a
 * file name before it chooses a saving entry and clears the messages before it counts new ones.
 * Where a test walks a table, the rows share one window, and a row may start from what the row
 * before it left behind.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "tests/window/analysis_window.h"

namespace tarvik {
namespace {

using testing::AnalysisWindowTest;

// The order is that of the menu: PopsUpOnTheOutputAreaOnly compares the texts as a list, and
// EnabledEntries and AllEntries both walk this array, so their results can be compared directly.
const char* const kEntries[] = {"Copy Analysis", "Copy GDAL Layer Options", "Save Diagram As..."};
// After a separator; enabled by data, not by the figures alone (window_check_test).
const char* const kCheckEntries[] = {"Check Data", "Use the Grid of a Feature Class..."};

// A test starts with nothing applied, so the entries are disabled until ApplyUtmExtent or another
// successful Apply.
class OutputMenu : public AnalysisWindowTest {
  protected:
    void SetUp() override {
        AnalysisWindowTest::SetUp();
        // The clipboard belongs to the application, not to the window, so it gets a known text
        // here; a test that still finds it knows that nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // 300,000 by 200,000 around (650000, 4100000) at 0.001.
    void ApplyUtmExtent() {
        // At 0.001 the wider axis needs 300,000 / 0.001 = 300,000,000 units, well under 2^31 =
        // 2,147,483,648, so no capacity warning comes up.
        TypeExtent("500000", "800000", "4000000", "4200000");
        Type(Control::cmbAccuracy, QStringLiteral("0.001"));
        Click(Control::cmdApply);
        // A fatal assertion returns from this helper but not from the calling test, which goes on
        // and is reported as failed at its end.
        ASSERT_TRUE(queues_.messages.empty());
    }

    // An entry that the menu lacks is left out just like a disabled one; PopsUpOnTheOutputAreaOnly
    // tells the two apart by listing the texts.
    QStringList EnabledEntries(QMenu* menu) {
        QStringList enabled;
        for (const char* text : kEntries) {
            QAction* action = Entry(menu, text);
            if (action && action->isEnabled()) enabled << QString::fromLatin1(text);
        }
        return enabled;
    }
    // The enabled entries as the menu on the output area shows them.
    QStringList EnabledEntries() {
        QMenu* menu = RightClick(Control::lblPrecision);
        // The text matches neither an empty list nor AllEntries, so a menu that fails to open
        // cannot pass for one whose entries are disabled.
        if (!menu) return {QStringLiteral("(no menu)")};
        const QStringList enabled = EnabledEntries(menu);
        // Closed before returning, so that the next step of a test meets the window without an
        // open popup.
        menu->close();
        return enabled;
    }
    QString Clipboard() const { return QGuiApplication::clipboard()->text(); }

    QStringList AllEntries() const {
        QStringList all;
        for (const char* text : kEntries) all << QString::fromLatin1(text);
        return all;
    }
};

TEST_F(OutputMenu, PopsUpOnTheOutputAreaOnly) {
    struct Place {
        const char* name;
        QWidget* widget;
        QPoint where;
        bool menu;
    };
    // The window itself is the target of this click, so the point is in the window's coordinates,
    // converted from twips; the labels use the middle of their own rectangle.
    const QPoint navyGap(TwipsToPixels(5500), TwipsToPixels(6000));
    const Place places[] = {
        {"domain label", W(Control::lblMinXDomain), W(Control::lblMinXDomain)->rect().center(),
         true},
        {"precision label", W(Control::lblPrecision), W(Control::lblPrecision)->rect().center(),
         true},
        {"picture", W(Control::Picture1), W(Control::Picture1)->rect().center(), true},
        {"axis label", W(Control::lblx), W(Control::lblx)->rect().center(), true},
        {"navy background", window_.get(), navyGap, true},
        {"input band", W(Control::shpInput), QPoint(5, 5), false},
        {"Apply button", W(Control::cmdApply), W(Control::cmdApply)->rect().center(), false},
        {"Save button", W(Control::cmdSave), W(Control::cmdSave)->rect().center(), false},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        QMenu* menu = RightClick(place.widget, place.where);
        EXPECT_EQ(menu != nullptr, place.menu);
        // No menu is right for the last three rows; for the others the check above has already
        // failed and there is nothing to list or close.
        if (!menu) continue;
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        // A separator is an action with an empty text, so six texts are expected: the three
        // entries, an empty string and the two check entries.
        QStringList expected = AllEntries() << QString();
        for (const char* text : kCheckEntries) expected << QString::fromLatin1(text);
        EXPECT_EQ(texts, expected);
        menu->close();
    }
}

TEST_F(OutputMenu, EntriesAreEnabledOnlyAfterAnApplyThatRanToItsEnd) {
    EXPECT_EQ(EnabledEntries(), QStringList());
    ApplyUtmExtent();
    EXPECT_EQ(EnabledEntries(), AllEntries());
    // Shows that the helper reports an entry it cannot find, which gives its true result in the
    // other tests a meaning.
    EXPECT_FALSE(ChooseFromOutputMenu("(no such entry)"));

    struct Step {
        const char* name;
        std::function<void()> act;
        size_t messages;
        bool enabled;
    };
    // The order matters, because the rows hand on their inputs: "abc" from the fourth row is still
    // in the box for the fifth and sixth, until the seventh types 500000 again.
    const Step steps[] = {
        {"clear all", [&] { Click(Control::cmdClearAll); }, 0, false},
        {"apply again", [&] { ApplyUtmExtent(); }, 0, true},
        {"typing the same text again keeps them",
         [&] { Type(Control::txtMinX, QStringLiteral("500000")); }, 0, true},
        {"a changed input disables them", [&] { Type(Control::txtMinX, QStringLiteral("abc")); }, 0,
         false},
        {"finest fit with the invalid input", [&] { Click(Control::cmdFinestFit); }, 1, false},
        {"apply stopped at the invalid input", [&] { Click(Control::cmdApply); }, 1, false},
        {"finest fit that runs apply",
         [&] {
             Type(Control::txtMinX, QStringLiteral("500000"));
             Click(Control::cmdFinestFit);
         },
         0, true},
        {"apply that faulted",
         [&] {
             // 1E-310 is a number that a double can hold, but its reciprocal, 1E310, is beyond the
             // largest double, about 1.8E308. The fault must leave one message and no usable
             // entries.
             Type(Control::cmbAccuracy, QStringLiteral("1E-310"));
             Click(Control::cmdApply);
         },
         1, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The expected count is that of this step alone, and ApplyUtmExtent also asserts an empty
        // queue.
        queues_.messages.clear();
        step.act();
        EXPECT_EQ(queues_.messages.size(), step.messages);
        EXPECT_EQ(EnabledEntries(), step.enabled ? AllEntries() : QStringList());
    }
}

// Whatever an Apply reads, changed after it, makes the figures those of the
// previous inputs: a note says so and the entries wait for the next Apply.
TEST_F(OutputMenu, AChangedInputMarksTheFiguresAndDisablesTheEntriesUntilApply) {
    struct Change {
        const char* name;
        std::function<void()> act;
        bool stale;
    };
    // The two buffer rows apply a second time in the isotropic mode, because switching to it is
    // itself a change. What follows that inner Apply is then the single change under test.
    const Change changes[] = {
        {"maximum y typed", [&] { Type(Control::txtMaxY, QStringLiteral("4200001")); }, true},
        {"accuracy picked", [&] { Type(Control::cmbAccuracy, QStringLiteral("0.01")); }, true},
        {"buffer mode",
         [&] {
             Click(Control::rbtIsotropic);
             Type(Control::txtIBuffer, QStringLiteral("0"));
             ApplyUtmExtent();
             Click(Control::rbtNone);
         },
         true},
        {"buffer typed",
         [&] {
             Click(Control::rbtIsotropic);
             Type(Control::txtIBuffer, QStringLiteral("0"));
             ApplyUtmExtent();
             Type(Control::txtIBuffer, QStringLiteral("10"));
         },
         true},
        {"text typed back as it was",
         [&] {
             // The text passes through a different value and back, so the note has to depend on a
             // comparison with the applied inputs, not on the mere fact of an edit.
             Type(Control::txtMinX, QStringLiteral("1"));
             Type(Control::txtMinX, QStringLiteral("500000"));
         },
         false},
        {"help read", [&] { Click(Control::cmdAccuracy); }, false},
        {"clear all", [&] { Click(Control::cmdClearAll); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // The "buffer typed" row leaves the isotropic mode on with a buffer of 10; this brings the
        // next row back to the same starting inputs.
        Click(Control::rbtNone);
        ApplyUtmExtent();
        ASSERT_FALSE(W(Control::lblStale)->isVisible());
        change.act();
        queues_.messages.clear();
        EXPECT_EQ(W(Control::lblStale)->isVisible(), change.stale);
        // What a screen reader reads of the note.
        QAccessibleInterface* note = QAccessible::queryAccessibleInterface(W(Control::lblStale));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(QAccessible::Name), W(Control::lblStale)->isVisible()
                                                     ? window_->caption(Control::lblStale)
                                                     : QString());
        // The check above would also pass if the visible note had an empty caption; this one
        // requires words when the figures are stale.
        EXPECT_EQ(note->text(QAccessible::Name).isEmpty(), !change.stale);
        // Made a QByteArray so that the characters are compared; two plain C strings would be
        // compared by address.
        const bool cleared = QByteArray(change.name) == "clear all";
        EXPECT_EQ(EnabledEntries(), change.stale || cleared ? QStringList() : AllEntries());
        // Ctrl+C is Copy Analysis: it copies nothing stale either.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        W(Control::Picture1)->setFocus();
        PressKey(Qt::Key_C, Qt::ControlModifier);
        // Both directions are checked: the old text must survive when the figures are stale or
        // cleared, and must be replaced when they are current.
        EXPECT_EQ(Clipboard() == QStringLiteral("before"), change.stale || cleared);

        // After "clear all" the boxes hold placeholders, so this Apply stops with a message; the
        // note must stay hidden all the same.
        Click(Control::cmdApply);
        queues_.messages.clear();
        EXPECT_FALSE(W(Control::lblStale)->isVisible());
    }
}

// Only with the capacity warning: whether 2^53 units per axis would do.
TEST_F(OutputMenu, TheWarningSaysWhetherAHighPrecisionGeodatabaseHoldsTheExtent) {
    struct Case {
        const char* maxX;
        const char* accuracy;
        const char* note;
        const char* message;  // Apply's own, or nothing
    };
    // The width decides. 300,000 / 0.001 is 3E8 units and fits into 2^31, about 2.1E9. 300,000 /
    // 0.0001 is 3E9 and does not, but is far below 2^53, about 9E15. Some 1E14 / 0.001 is 1E17 and
    // exceeds both.
    const Case cases[] = {
        {"800000", "0.001", "", nullptr},
        {"800000", "0.0001", "A high-precision geodatabase holds it: 2^53 units per axis", nullptr},
        // So wide that the diagram overflows too, after the warning.
        {"1E14", "0.001", "Not even a high-precision geodatabase holds it: 2^53 units per axis",
         "Overflow in the diagram's width: the value does not fit a 32-bit integer"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note);
        queues_.messages.clear();
        TypeExtent("500000", row.maxX, "4000000", "4200000");
        Type(Control::cmbAccuracy, QString::fromLatin1(row.accuracy));
        Click(Control::cmdApply);
        if (row.message) {
            ASSERT_EQ(queues_.messages.size(), 1u);
            EXPECT_EQ(queues_.messages.front().text, QString::fromLatin1(row.message));
        } else {
            // The text after the assertion is evaluated only when it fails, so front() is not
            // called on an empty queue.
            ASSERT_TRUE(queues_.messages.empty()) << queues_.messages.front().text.toStdString();
        }
        // The note's first character tells whether the row expects a warning, so the label's
        // visibility and the note come from one field.
        EXPECT_EQ(W(Control::lblWarning)->isVisible(), *row.note != 0);
        EXPECT_EQ(window_->caption(Control::lblCoordinateSystem), QString::fromLatin1(row.note));
    }
}

TEST_F(OutputMenu, DisabledEntriesCopyNothing) {
    for (const char* text : {"Copy Analysis", "Copy GDAL Layer Options"}) {
        EXPECT_FALSE(ChooseFromOutputMenu(text));
    }
    // The shortcut does not go through the menu, so a disabled entry alone does not prove that it
    // copies nothing.
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), QStringLiteral("before"));
}

TEST_F(OutputMenu, CopyAnalysisGivesWhatSaveAppendsWithoutTheLastLineEnd) {
    ApplyUtmExtent();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("report.txt"));
    // Has to be queued before the click, since Save asks for the file name while the click is
    // being handled.
    queues_.saveAnswers.push_back(report);
    Click(Control::cmdSave);
    QFile saved(report);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));

    ASSERT_TRUE(ChooseFromOutputMenu("Copy Analysis"));
    // The file is new and so holds a single report; chopped(2) takes off the two bytes of its
    // final line end.
    EXPECT_EQ(Clipboard().toUtf8(), bytes.chopped(2));
    EXPECT_TRUE(Clipboard().contains(QStringLiteral("1000")));
}

TEST_F(OutputMenu, CopyGdalLayerOptionsGivesTheDomainsGridOnOneLine) {
    ApplyUtmExtent();
    ASSERT_TRUE(ChooseFromOutputMenu("Copy GDAL Layer Options"));
    // Centre (650000, 4100000) less 2^30 / 1000 on each axis, already on the
    // 0.001 grid; the tolerance is ten steps.
    EXPECT_EQ(Clipboard(), QStringLiteral("-lco XORIGIN=-423741.824 -lco YORIGIN=3026258.176 "
                                          "-lco XYSCALE=1000 -lco XYTOLERANCE=0.01"));
}

TEST_F(OutputMenu, CtrlCCopiesTheAnalysisUnlessABoxHoldsASelection) {
    ApplyUtmExtent();
    // Read once for the whole table: no row applies again or ends with a changed input, so the
    // text stays valid.
    const QString analysis = window_->analysisState().strAnalysis;
    struct Focus {
        const char* name;
        std::function<QWidget*()> focus;
        QString expected;
    };
    const Focus cases[] = {
        {"picture",
         [&] {
             W(Control::Picture1)->setFocus();
             return W(Control::Picture1);
         },
         analysis},
        {"box without a selection",
         [&] {
             // The box holds 500000 and not its placeholder, so the click does not empty it; End
             // then leaves the cursor without a selection.
             Click(Control::txtMinX);
             QTest::keyClick(Edit(Control::txtMinX), Qt::Key_End);
             return Edit(Control::txtMinX);
         },
         analysis},
        {"box with a selection",
         [&] {
             // The same text as applied, so that the analysis stays current.
             Type(Control::txtMinY, QStringLiteral("4000000"));
             QTest::keyClick(Edit(Control::txtMinY), Qt::Key_A, Qt::ControlModifier);
             return Edit(Control::txtMinY);
         },
         QStringLiteral("4000000")},
        {"accuracy with a selection",
         [&] {
             Click(Control::cmbAccuracy);
             QTest::keyClick(Edit(Control::cmbAccuracy), Qt::Key_A, Qt::ControlModifier);
             // An editable combo box holds the focus on behalf of its line edit, so the combo box
             // is what focusWidget() returns, though the keys go to the edit.
             return W(Control::cmbAccuracy);
         },
         QStringLiteral("0.001")},
        {"accuracy without a selection",
         [&] {
             Click(Control::cmbAccuracy);
             QTest::keyClick(Edit(Control::cmbAccuracy), Qt::Key_End);
             return W(Control::cmbAccuracy);
         },
         analysis},
    };
    for (const Focus& focus : cases) {
        SCOPED_TRACE(focus.name);
        // Several rows expect the same text, so a copy made by an earlier row must not be left to
        // satisfy a later one.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QWidget* target = focus.focus();
        ASSERT_EQ(QApplication::focusWidget(), target);
        PressKey(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard(), focus.expected);
    }
}

// The diagram's pixels as Picture1 shows them, inside its border.
QImage ShownDiagram(QWidget* picture) {
    // Needs a widget derived from QFrame, whose contentsRect() leaves out the border. The fixed
    // pixel format lets images from different sources be compared with ==.
    auto* frame = qobject_cast<QFrame*>(picture);
    return picture->grab(frame->contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that are clearly dark: the extent's outline.
int DarkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The comparison adds 1 or 0; 128 is halfway between black at 0 and white at 255.
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    }
    return dark;
}

TEST_F(OutputMenu, SaveDiagramWritesAPngOrSvgOfTheDiagramAsShown) {
    ApplyUtmExtent();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage shown = ShownDiagram(W(Control::Picture1));
    ASSERT_EQ(shown.size(), QSize(kPictureSidePx, kPictureSidePx));
    // On a blank picture the comparisons below would prove nothing about the outline.
    ASSERT_GT(DarkPixels(shown), 0);

    // The upper-case name must give an SVG as well, so the suffix has to be matched without regard
    // to case.
    for (const char* name : {"diagram.png", "diagram.svg", "DIAGRAM.SVG"}) {
        SCOPED_TRACE(name);
        const QString file = folder.filePath(QString::fromLatin1(name));
        queues_.saveAnswers.push_back(file);
        queues_.saveFilters.clear();
        ASSERT_TRUE(ChooseFromOutputMenu("Save Diagram As..."));
        EXPECT_TRUE(queues_.messages.empty());
        ASSERT_EQ(queues_.saveFilters.size(), 1u);
        EXPECT_EQ(queues_.saveFilters.front(),
                  QStringLiteral("PNG image (*.png);;SVG image (*.svg)"));

        QImage written;
        if (file.endsWith(QStringLiteral(".png"))) {
            QImageReader reader(file);
            EXPECT_EQ(reader.format(), QByteArray("png"));
            written = reader.read();
            ASSERT_FALSE(written.isNull()) << reader.errorString().toStdString();
            // PNG is lossless, so the pixels must be equal, with no tolerance as for the SVG.
            EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), shown);
        } else {
            QSvgRenderer renderer(file);
            ASSERT_TRUE(renderer.isValid());
            EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), shown.size()));
            written = QImage(shown.size(), QImage::Format_RGB32);
            // Red shows up what the SVG leaves unpainted: qGray gives 11 * 255 / 32 = 87 for it,
            // which counts as dark and so as misplaced wherever the diagram is white.
            written.fill(Qt::red);
            QPainter painter(&written);
            renderer.render(&painter);
            painter.end();
            // Renderers smooth lines differently; the outline lies where it is shown.
            int misplaced = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const bool darkShown = qGray(shown.pixel(x, y)) < 128;
                    const bool darkWritten = qGray(written.pixel(x, y)) < 128;
                    misplaced += darkShown != darkWritten;
                }
            }
            // With 1,000 dark pixels shown, 100 differences are allowed. A drawing without the
            // outline would differ at all 1,000 and fail.
            EXPECT_LE(misplaced, DarkPixels(shown) / 10);
            EXPECT_EQ(written.pixel(0, 0), qRgb(255, 255, 255));
        }
    }
}

TEST_F(OutputMenu, SaveDiagramCancelledWritesNothingAndAFailedWriteNamesTheFile) {
    ApplyUtmExtent();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The null string stands for a cancelled dialog. The entry was still chosen, so the helper
    // returns true.
    queues_.saveAnswers.push_back(QString());
    ASSERT_TRUE(ChooseFromOutputMenu("Save Diagram As..."));
    EXPECT_TRUE(queues_.messages.empty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    struct Failing {
        const char* name;
        QString file;
        const char* reason;  // part of the message
    };
    // The first name has a supported suffix but no folder to go into; the second has a folder but
    // a suffix that is refused.
    const Failing cases[] = {
        {"missing folder", folder.filePath(QStringLiteral("missing/diagram.png")), ""},
        {"other suffix", folder.filePath(QStringLiteral("diagram.jpg")),
         "the name must end in .png or .svg"},
    };
    for (const Failing& failing : cases) {
        SCOPED_TRACE(failing.name);
        queues_.messages.clear();
        queues_.saveAnswers.push_back(failing.file);
        ASSERT_TRUE(ChooseFromOutputMenu("Save Diagram As..."));
        ASSERT_EQ(queues_.messages.size(), 1u);
        const auto& message = queues_.messages.front();
        EXPECT_EQ(message.icon, MessageIcon::Error);
        EXPECT_TRUE(message.text.startsWith(
            QStringLiteral("The diagram could not be saved to \"%1\": ").arg(failing.file)))
            << message.text.toStdString();
        EXPECT_TRUE(message.text.contains(QString::fromLatin1(failing.reason)));
        // A message made of the fixed words and a full stop is too short to pass, so some reason
        // must follow the file name.
        EXPECT_GT(
            message.text.size(),
            QStringLiteral("The diagram could not be saved to \"%1\": .").arg(failing.file).size());
        EXPECT_FALSE(QFile::exists(failing.file));
    }
}

}  // namespace
}  // namespace tarvik
