#pragma once

// GDAL keeps every open dataset in one list; after a dialog or a click has
// finished, nothing of ours may remain in it.

#include <gdal_priv.h>

#include <QString>
#include <QStringList>

namespace tarvik::testing {

inline QStringList OpenGdalDatasets() {
    int count = 0;
    GDALDataset** datasets = GDALDataset::GetOpenDatasets(&count);
    QStringList names;
    for (int i = 0; i < count; ++i) names << QString::fromUtf8(datasets[i]->GetDescription());
    return names;
}

}  // namespace tarvik::testing
