#pragma once

// The places the dialog offers beside its list: home, the file system's
// root, the mounted volumes and the folder of the last pick of this run.

#include <QString>
#include <vector>

namespace tarvik::import {

struct Place {
    QString label;
    QString folder;
};

// `lastPickFolder` empty: no pick yet in this run.
std::vector<Place> CatalogPlaces(const QString& lastPickFolder);

}  // namespace tarvik::import
