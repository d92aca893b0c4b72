#include "tests/support/fixture_writing.h"

#include <QFile>
#include <mutex>
#include <stdexcept>

namespace tarvik::testing {

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

void FailFixture(const std::string& what) {
    throw std::runtime_error("Cannot build a test dataset: " + what + ": " + CPLGetLastErrorMsg());
}

GDALDatasetUniquePtr CreateVectorDataset(const char* driverName, const QString& path) {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (driver == nullptr) FailFixture(std::string("no driver ") + driverName);
    GDALDatasetUniquePtr dataset(
        driver->Create(LocalPath(path).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) FailFixture("create " + LocalPath(path));
    return dataset;
}

}  // namespace tarvik::testing
