// Check Data on a PostGIS view through the real window and module: Cancel in
// its progress dialog ends the check with nothing shown, and the fetch on
// the server with it.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/import/window_import_fixture.h"
#include "tests/postgis/test_cluster.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::WindowImportTest;

// The view this test alone reads, as it is made at each step.
void DefineView(const QByteArray& where) {
    testing::Administer(
        "CREATE OR REPLACE VIEW public.checked_stations AS"
        " SELECT id, geom FROM public.stations" +
        where);
}

class PostgisWindowCheckTest : public WindowImportTest {
  protected:
    void SetUp() override {
        DefineView({});
        WindowImportTest::SetUp();
    }
    void TearDown() override {
        WindowImportTest::TearDown();
        DefineView({});
    }
};

// The view is imported as it is; then its rows come so slowly that its
// check would fetch for minutes, and is cancelled once the server fetches.
TEST_F(PostgisWindowCheckTest, CancelInTheCheckProgressEndsItAndTheFetchOnTheServer) {
    const char* reader = "window_check_cancel";
    Pick(Control::cmdImport, u"PG:service=big application_name=%1|public.checked_stations"_s.arg(
                                 QString::fromLatin1(reader)));
    ASSERT_TRUE(queues_.messages.empty()) << queues_.messages[0].text.toStdString();
    Type(Control::cmbAccuracy, u"0.001"_s);
    Click(Control::cmdApply);
    ASSERT_TRUE(W(Control::cmdCheckData)->isEnabled());
    DefineView(" WHERE pg_sleep(0.05)::text = ''");

    bool cancelled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* progress = window_->findChild<QProgressDialog*>();
        if (cancelled || progress == nullptr || !progress->isVisible() ||
            !testing::FetchRunning(reader))
            return;
        cancelled = true;
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), u"Cancel"_s);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    user.start(50);
    Click(Control::cmdCheckData);
    user.stop();

    ASSERT_TRUE(cancelled) << "the check ended before Cancel was clicked";
    EXPECT_TRUE(queues_.messages.empty()) << queues_.messages[0].text.toStdString();
    EXPECT_FALSE(W(Control::lblCheck)->isVisible()) << "a cancelled check shows no line";
    EXPECT_TRUE(W(Control::cmdCheckData)->isEnabled()) << "it can be run again";
    // A loaded server may take a while to act on the cancel, which is no fault;
    // without it the fetch would go on for 100 s.
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    while (testing::FetchRunning(reader) && sinceCancel.elapsed() < 20000) QTest::qWait(20);
    const bool left = testing::FetchRunning(reader);
    if (left)
        testing::Administer(
            "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
            QByteArray(reader) + "'");
    EXPECT_FALSE(left) << "the fetch still ran on the server after the check ended";
}

}  // namespace
}  // namespace tarvik
