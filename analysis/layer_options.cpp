#include "layer_options.h"

namespace tarvik {

QString GdalLayerOptions(const QString& minXDomain, const QString& minYDomain,
                         const QString& precision) {
    return QStringLiteral("-lco XORIGIN=%1 -lco YORIGIN=%2 -lco XYSCALE=%3")
        .arg(minXDomain, minYDomain, precision);
}

}  // namespace tarvik
