// The System... dialog, driven as a user drives it: a code or a part of a
// name typed into its field, a row picked, OK or Cancel.

#include "import/dialog/system_dialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/modal_answer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/special_files.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ModalAnswer;

// These lookups go by object name, so renaming a widget in the dialog makes findChild return null
// here and breaks the tests below.
QLineEdit* Search(SystemDialog* dialog) { return dialog->findChild<QLineEdit*>(u"search"_s); }
QListWidget* List(SystemDialog* dialog) { return dialog->findChild<QListWidget*>(u"systems"_s); }
QString Details(SystemDialog* dialog) { return dialog->findChild<QLabel*>(u"details"_s)->text(); }
QPushButton* Button(SystemDialog* dialog, QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox*>()->button(which);
}

// Selecting first makes the typed text replace the old, such as a code filled in beforehand.
// keyClicks sends one key per character, so the field passes through the beginnings of the text on
// the way.
void TypeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
}

struct PickCase {
    const char* name;
    const char* typed;
    const char* row;        // the row clicked, by its start; nullptr: the first one
    const char* authority;  // of the system picked
    const char* unit;
};

// clang-format off
const PickCase kPicks[] = {
    {"by_code", "EPSG:32618", nullptr, "EPSG:32618", "metre"},
    {"by_code_in_lower_case", "epsg:4267", nullptr, "EPSG:4267", "degree"},
    {"by_words_of_the_name", "UTM zone 18N WGS 84", "EPSG:32618 ", "EPSG:32618", "metre"},
    {"geographic_by_name", "NAD27", "EPSG:4267 ", "EPSG:4267", "degree"},
};
// clang-format on

class SystemDialogPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(SystemDialogPick, GivesTheSystemWithItsUnitAndAreaOfUse) {
    const PickCase& row = GetParam();
    SystemDialog dialog(nullptr, std::nullopt);
    dialog.show();
    TypeInto(Search(&dialog), QString::fromLatin1(row.typed));
    QListWidget* list = List(&dialog);
    ASSERT_GT(list->count(), 0);
    // With a null row nothing is clicked, so the test then relies on typing alone having selected
    // a row.
    if (row.row) {
        // The trailing space in "EPSG:4267 " ends the code; without it a longer code such as
        // EPSG:42670 would match too.
        const QList<QListWidgetItem*> found =
            list->findItems(QString::fromLatin1(row.row), Qt::MatchStartsWith);
        ASSERT_FALSE(found.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
    }
    EXPECT_TRUE(Details(&dialog).contains(u"Unit: "_s + QString::fromLatin1(row.unit)))
        << Details(&dialog).toStdString();
    EXPECT_TRUE(Details(&dialog).contains(u"Area of use: "_s)) << Details(&dialog).toStdString();
    QTest::mouseClick(Button(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.picked());
    EXPECT_EQ(dialog.picked()->authority, QString::fromLatin1(row.authority));
    EXPECT_EQ(dialog.picked()->unit, QString::fromLatin1(row.unit));
    EXPECT_FALSE(dialog.picked()->key.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Typed, SystemDialogPick, ::testing::ValuesIn(kPicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemDialog, NothingMatchingLeavesOkDisabledAndAFileIsNeverRead) {
    SystemDialog dialog(nullptr, std::nullopt);
    dialog.show();
    // The path of a file has to end like other text that matches nothing: no rows, OK disabled,
    // the same message. One dialog serves both rounds, so the second also starts from a refused
    // text.
    for (const QString& typed : {u"no such system anywhere"_s, u"/etc/passwd"_s}) {
        SCOPED_TRACE(typed.toStdString());
        TypeInto(Search(&dialog), typed);
        EXPECT_EQ(List(&dialog)->count(), 0);
        EXPECT_FALSE(Button(&dialog, QDialogButtonBox::Ok)->isEnabled());
        EXPECT_EQ(Details(&dialog), u"No coordinate system matches."_s);
    }
    // A full definition needs no row.
    TypeInto(Search(&dialog), u"+proj=ortho +lat_0=90 +lon_0=0 +datum=WGS84"_s);
    // The same dialog had OK disabled a moment ago, so this also shows that the button follows the
    // text.
    EXPECT_TRUE(Button(&dialog, QDialogButtonBox::Ok)->isEnabled());
}

// A definition typed in full that names a file PROJ would open on its own:
// the dialog says which and why, and OK stays disabled.
TEST(SystemDialog, ADefinitionNamingAFileOutsidePROJsFoldersIsRefused) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(u"grid.gsb"_s);
    // Opening a FIFO for reading blocks until a writer opens it, so a dialog that let PROJ open
    // this grid could hang the test. The watchdog covers both cases and is checked after the loop.
    testing::MakeFifo(fifo);
    const testing::FifoWatchdog watchdog(fifo);
    const QString init = folder.filePath(u"init"_s);
    QFile initFile(init);
    ASSERT_TRUE(initFile.open(QIODevice::WriteOnly));
    // An init file in PROJ's format, with the entry <1> that "+init=...:1" asks for. It is an
    // ordinary file, unlike the FIFO, so its refusal rests on the folder it lies in.
    initFile.write("<1> +proj=longlat +ellps=WGS84 +no_defs <>\n");
    initFile.close();
    const QString refusal = u"The coordinate system names a file that PROJ may not open: "_s;
    const struct {
        QString typed;
        QString shown;  // the start of the details
    } cases[] = {
        {u"+proj=longlat +ellps=WGS84 +nadgrids=%1 +no_defs"_s.arg(fifo),
         refusal + fifo +
             u" is a named pipe (FIFO), not a file, and reading it could block for good"_s},
        {u"+init=%1:1"_s.arg(init), refusal + init + u" is not in PROJ's grid folders ("_s},
    };
    SystemDialog dialog(nullptr, std::nullopt);
    dialog.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TypeInto(Search(&dialog), c.typed);
        EXPECT_FALSE(Button(&dialog, QDialogButtonBox::Ok)->isEnabled());
        EXPECT_TRUE(Details(&dialog).startsWith(c.shown)) << Details(&dialog).toStdString();
    }
    EXPECT_FALSE(watchdog.fired());
}

TEST(SystemDialog, ThePickerStartsAtTheCurrentSystemAndCancelGivesNothing) {
    // Only the authority is set: that is enough for the picker to fill the field.
    CoordinateSystem current;
    current.authority = u"EPSG:32618"_s;
    DialogSystemPicker picker(nullptr);
    QString shown;
    // Set up before PickSystem, which does not return until the dialog is closed: the answer runs
    // from within that call. The text is copied to `shown` there, to be compared once the call is
    // over.
    const ModalAnswer<SystemDialog> cancel([&](SystemDialog* dialog) {
        shown = Search(dialog)->text();
        QTest::mouseClick(Button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_FALSE(picker.PickSystem(current));
    EXPECT_TRUE(cancel.answered());
    EXPECT_EQ(shown, u"EPSG:32618"_s);

    const ModalAnswer<SystemDialog> pick([&](SystemDialog* dialog) {
        TypeInto(Search(dialog), u"EPSG:3413"_s);
        QTest::keyClick(Search(dialog), Qt::Key_Return);
    });
    const std::optional<CoordinateSystem> picked = picker.PickSystem(std::nullopt);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->authority, u"EPSG:3413"_s);
}

// From the field, Down goes into the list onto the selected row; the next
// Down moves the selection, and Enter picks the row selected then.
TEST(SystemDialog, DownInTheFieldMovesIntoTheListAndEnterPicksTheSelectedRow) {
    DialogSystemPicker picker(nullptr);
    QString secondRow;
    bool listFocusedOnFirstRow = false;
    const ModalAnswer<SystemDialog> pick([&](SystemDialog* dialog) {
        TypeInto(Search(dialog), u"UTM zone 18N"_s);
        QListWidget* list = List(dialog);
        // With fewer than two rows item(1) would be null. Rejecting ends the modal call, so the
        // test then fails on `picked` instead of dereferencing null or waiting.
        if (list->count() < 2) return dialog->reject();
        // The row's UserRole data holds its authority code, which is compared with the picked
        // system below.
        secondRow = list->item(1)->data(Qt::UserRole).toString();
        QTest::keyClick(Search(dialog), Qt::Key_Down);
        // Read between the two key presses: the first Down has to move the focus and leave row 0
        // current, otherwise the second would not end on row 1.
        listFocusedOnFirstRow = dialog->focusWidget() == list && list->currentRow() == 0;
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    });
    const std::optional<CoordinateSystem> picked = picker.PickSystem(std::nullopt);
    EXPECT_TRUE(pick.answered());
    EXPECT_TRUE(listFocusedOnFirstRow);
    ASSERT_TRUE(picked);
    // Two empty strings would be equal, and the comparison below would then prove nothing.
    EXPECT_FALSE(secondRow.isEmpty());
    EXPECT_EQ(picked->authority, secondRow);
}

}  // namespace
}  // namespace tarvik::import
