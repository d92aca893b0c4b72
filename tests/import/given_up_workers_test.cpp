// Every worker of the module counts as running until its work ends, also
// once the dialog or the progress that started it has given it up: the
// program's end asks the count, and does not wait for a worker blocked in
// GDAL for good. Here GDAL is blocked by a driver of the test's own, which
// holds the open of "*.blocking" files until the test lets it go.

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/background_work.h"
#include "import/catalog/catalog.h"
#include "import/catalog/gdal_open.h"
#include "import/commands/extent_read_job.h"
#include "import/dialog/catalog_list_model.h"
#include "import/dialog/details_reader.h"
#include "import/dialog/folder_fill.h"

namespace tarvik::import {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only a hang exceeds this; the gate also opens by itself then.
constexpr auto kHang = 10s;

template <class Condition>
bool Eventually(Condition condition) {
    const auto deadline = Clock::now() + kHang;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int entered = 0;
};
Gate gate;

void CloseGate() {
    const std::lock_guard lock(gate.mutex);
    gate.open = false;
    gate.entered = 0;
}
void OpenGate() {
    const std::lock_guard lock(gate.mutex);
    gate.open = true;
    gate.opened.notify_all();
}
int Entered() {
    const std::lock_guard lock(gate.mutex);
    return gate.entered;
}

bool IsBlocking(GDALOpenInfo* info) {
    return QByteArrayView(info->pszFilename).endsWith(".blocking");
}

void RegisterBlockingDriver() {
    catalog::EnsureGdalDrivers();
    if (GetGDALDriverManager()->GetDriverByName("TarvikTestBlocking") != nullptr) return;
    auto* driver = new GDALDriver();
    driver->SetDescription("TarvikTestBlocking");
    driver->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
    driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
    driver->pfnIdentify = [](GDALOpenInfo* info) { return IsBlocking(info) ? TRUE : FALSE; };
    driver->pfnOpen = [](GDALOpenInfo* info) -> GDALDataset* {
        if (!IsBlocking(info)) return nullptr;
        std::unique_lock lock(gate.mutex);
        ++gate.entered;
        gate.opened.wait_for(lock, kHang, [] { return gate.open; });
        return nullptr;
    };
    GetGDALDriverManager()->RegisterDriver(driver);
}

struct GivenUpWorker {
    const char* name;
    // Starts a worker on `path` and gives it up while GDAL holds it.
    std::function<void(const QString& path)> start;
};

void PrintTo(const GivenUpWorker& w, std::ostream* out) { *out << w.name; }

const GivenUpWorker kWorkers[] = {
    {"DetailsRead",
     [](const QString& path) {
         DetailsReader reader;
         reader.read(path);
         ASSERT_TRUE(Eventually([] { return Entered() > 0; }));
     }},
    {"ExtentRead",
     [](const QString& path) {
         ExtentReadJob job([path](const catalog::Progress& progress) {
             return catalog::ReadDatasetExtent(path, progress);
         });
         ASSERT_TRUE(Eventually([] { return Entered() > 0; }));
     }},
};

class RunningWorkersTest : public ::testing::TestWithParam<GivenUpWorker> {
  protected:
    void SetUp() override {
        RegisterBlockingDriver();
        CloseGate();
        ASSERT_TRUE(Eventually([] { return RunningBackgroundJobs() == 0; }));
    }
    void TearDown() override { OpenGate(); }
};

TEST_P(RunningWorkersTest, AGivenUpWorkerCountsUntilGdalLetsItGo) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"held.blocking"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("held");
    }
    GetParam().start(path);
    EXPECT_TRUE(RunningBackgroundJobs() > 0) << "a worker blocked in GDAL is not counted";
    OpenGate();
    EXPECT_TRUE(Eventually([] { return RunningBackgroundJobs() == 0; }))
        << "a finished worker still counts";
}

INSTANTIATE_TEST_SUITE_P(Workers, RunningWorkersTest, ::testing::ValuesIn(kWorkers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunningWorkers, AFinishedFolderFillNoLongerCounts) {
    QTemporaryDir folder;
    QFile(folder.filePath(u"a.txt"_s)).open(QIODevice::WriteOnly);
    CatalogListModel model;
    FolderFill fill(&model, nullptr);
    fill.start(folder.path());
    EXPECT_TRUE(Eventually([&] { return !fill.running() && RunningBackgroundJobs() == 0; }));
}

}  // namespace
}  // namespace tarvik::import
