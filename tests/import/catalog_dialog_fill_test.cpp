// A large folder fills the catalog dialog in parts: the true first rows at
// once, the rest while the dialog stays usable.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <random>

#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "tests/import/catalog_dialog_driver.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;

// Large enough that listing() is still true right after show(), which each test asserts before it
// goes on; a folder that fits the first part would fail there.
constexpr int kFiles = 12000;  // several parts

// The order by construction: numbers padded to one width, cases mixed.
QString FileName(int i) {
    // Every third name is in capitals: FILE00000.csv, file00001.csv, file00002.csv, FILE00003.csv.
    // A case-sensitive sort would put all the FILE names first and so fail the comparison.
    return (i % 3 == 0 ? u"FILE%1.csv"_s : u"file%1.csv"_s).arg(i, 5, 10, QLatin1Char('0'));
}

// Both folders are made once for the whole suite because of the cost of 12000 files, so a test
// must only read them.
class CatalogFillTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        const QDir dir(folder_->path());
        for (const QString& name : {u"zz"_s, u"Mid"_s, u"aa"_s}) dir.mkdir(name);
        std::vector<int> order(kFiles);
        for (int i = 0; i < kFiles; ++i) order[static_cast<std::size_t>(i)] = i;
        // Shuffled so that a listing in creation order cannot pass for a sorted one; the fixed
        // seed keeps runs repeatable.
        std::shuffle(order.begin(), order.end(), std::mt19937(12));
        for (int i : order) {
            QFile file(dir.filePath(FileName(i)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        small_ = new QTemporaryDir;
        // The temporary QFile creates an empty file and closes it at the end of the statement.
        for (const QString& name : {u"b.csv"_s, u"a.csv"_s})
            ASSERT_TRUE(QFile(QDir(small_->path()).filePath(name)).open(QIODevice::WriteOnly));
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete small_;
    }

    static QStringList Expected(bool descending) {
        QStringList names = {u"aa"_s, u"Mid"_s, u"zz"_s};
        QStringList files;
        for (int i = 0; i < kFiles; ++i) files << FileName(i);
        if (descending) {
            // Each group is reversed on its own, as folders stay on top in both directions: zz,
            // Mid, aa, then file11999.csv down to FILE00000.csv.
            std::reverse(names.begin(), names.end());
            std::reverse(files.begin(), files.end());
        }
        return names + files;
    }

    static QStringList Names(const CatalogDialog& dialog) {
        QStringList names;
        for (int row = 0; row < dialog.model().rowCount(); ++row)
            names << dialog.model().entry(row).name;
        return names;
    }

    static QTreeView* Items(QWidget* dialog) { return dialog->findChild<QTreeView*>(u"items"_s); }

    // Returns without waiting for the listing, so that a test can act in the middle of the fill.
    static std::unique_ptr<CatalogDialog> Show(const QString& folder) {
        auto dialog = std::make_unique<CatalogDialog>(nullptr, folder);
        dialog->show();
        return dialog;
    }

    // qWaitFor runs the event loop, which lets the worker's posted parts arrive; gives false after
    // 20 seconds.
    static bool WaitForListing(const CatalogDialog& dialog) {
        return QTest::qWaitFor([&] { return !dialog.listing(); }, 20000);
    }

    static QTemporaryDir* folder_;
    static QTemporaryDir* small_;
};

QTemporaryDir* CatalogFillTest::folder_ = nullptr;
QTemporaryDir* CatalogFillTest::small_ = nullptr;

TEST_F(CatalogFillTest, TheFirstRowsAreTheListingsFirstAndTheRestFollowsInOrder) {
    auto dialog = Show(folder_->path());
    const QStringList expected = Expected(false);
    const QStringList first = Names(*dialog);
    ASSERT_TRUE(dialog->listing());
    // More than the three folders, so at least one file is compared too.
    ASSERT_GT(first.size(), 3);
    ASSERT_LT(first.size(), expected.size());
    EXPECT_EQ(first, expected.mid(0, first.size()));

    ASSERT_TRUE(WaitForListing(*dialog));
    EXPECT_EQ(Names(*dialog), expected);
}

TEST_F(CatalogFillTest, OpeningAnotherFolderDuringTheFillLeavesNoStaleRows) {
    auto dialog = Show(folder_->path());
    ASSERT_TRUE(dialog->listing());
    // The first fill's worker posts its parts, not yet taken.
    QThread::msleep(300);
    testing::EnterLocation(dialog.get(), small_->path());
    ASSERT_EQ(dialog->location().path, small_->path());
    ASSERT_TRUE(WaitForListing(*dialog));
    // Gives late parts of the first fill time to arrive; if one were still taken, there would be
    // more than two names.
    QTest::qWait(300);
    EXPECT_EQ(Names(*dialog), QStringList({u"a.csv"_s, u"b.csv"_s}));
}

TEST_F(CatalogFillTest, AHeaderSortAndTheKeysDuringTheFillHold) {
    auto dialog = Show(folder_->path());
    QTreeView* items = Items(dialog.get());
    items->setFocus();
    // Rows 0 to 2 are the folders, so row 3 is FileName(0) and Down moves to FileName(1).
    items->setCurrentIndex(dialog->model().index(3, 0));  // the first file
    QTest::keyClick(items, Qt::Key_Down);
    ASSERT_TRUE(dialog->listing());
    EXPECT_EQ(dialog->model().entry(items->currentIndex().row()).name, FileName(1));

    QHeaderView* header = items->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(CatalogListModel::NameColumn) + 5,
                             header->height() / 2));
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_TRUE(WaitForListing(*dialog));
    EXPECT_EQ(Names(*dialog), Expected(true));
    // The current item is followed by name, since its row changes from 4 to 12001: three folders,
    // then 11998 files before it.
    EXPECT_EQ(dialog->model().entry(items->currentIndex().row()).name, FileName(1));
}

}  // namespace
}  // namespace tarvik::import
