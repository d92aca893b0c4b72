#pragma once

// GDAL keeps every open dataset in one list; after a dialog or a click has
// finished, nothing of ours may remain in it. The list is not safe to read
// while another thread opens or closes a dataset, so it is read only once
// every background job has ended (a details read still running when its
// dialog went closes its dataset when it ends).

#include <gdal_priv.h>

#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>

#include "base/background_work.h"

namespace tarvik::testing {

// `othersRunning` adds jobs this binary's count does not see, such as those
// of a module the window loaded.
inline QStringList OpenGdalDatasetsOnceIdle(const std::function<bool()>& othersRunning = [] {
    return false;
}) {
    const bool idle =
        QTest::qWaitFor([&] { return RunningBackgroundJobs() == 0 && !othersRunning(); }, 20000);
    if (!idle) return {QStringLiteral("(background jobs still running)")};
    int count = 0;
    GDALDataset** datasets = GDALDataset::GetOpenDatasets(&count);
    QStringList names;
    for (int i = 0; i < count; ++i) names << QString::fromUtf8(datasets[i]->GetDescription());
    return names;
}

}  // namespace tarvik::testing
