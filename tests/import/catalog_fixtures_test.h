#pragma once

// The base of the catalog dialog's tests: every dataset kind the catalog
// reads, made once per suite, and a check after each test that no dataset
// was left open.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/import/open_gdal_datasets.h"
#include "tests/support/gdal_fixtures.h"

namespace tarvik::testing {

class CatalogFixturesTest : public ::testing::Test {
  protected:
    void TearDown() override {
        const QStringList open = OpenGdalDatasetsOnceIdle();
        EXPECT_TRUE(open.isEmpty()) << open.join(u", ").toStdString();
    }

    static const GdalFixtures& fixtures() { return SharedFixtures(); }
    static QString At(const QString& relative) { return fixtures().folder + u'/' + relative; }
};

}  // namespace tarvik::testing
