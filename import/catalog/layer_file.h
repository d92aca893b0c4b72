#pragma once

// Layer files point at data and hold none; all we need of them is the text
// the layer names itself by.

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvik::catalog {

// A .lyrx document (JSON): the name of its first layer definition.
std::optional<QString> LyrxLayerName(const QByteArray& document);

// A .qlr document (XML): the layer name of its first map layer.
std::optional<QString> QlrLayerName(const QByteArray& document);

// The layer text of the layer file at `path`: the name it stores, or its
// file name without extension when it stores none we can read (.lyr is a
// binary format we do not parse).
QString LayerFileText(const QString& path);

}  // namespace tarvik::catalog
