#pragma once

#include <QString>

namespace tarvik::cli {

// What --help prints.
QString UsageText();
// What --version prints: "tarvik 1.0.0".
QString VersionText();

}  // namespace tarvik::cli
