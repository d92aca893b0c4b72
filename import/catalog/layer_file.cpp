/*
 * Finds the text a layer file shows itself by, reading the file's contents first and using its
 * name as the fallback. LayerFileText picks a parser by suffix and hands it the bytes. Both
 * parsers answer nullopt when they reach no usable name, so a single value_or covers those cases
 * and a file that does not open.
 */
#include "import/catalog/layer_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include "base/file_name_bytes.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

std::optional<QString> NonEmpty(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> LyrxLayerName(const QByteArray& document) {
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) return std::nullopt;
    // A missing key, a wrong type or an empty array yields an undefined or empty value at each
    // step, so the chain ends in a blank string that NonEmpty rejects.
    const QJsonValue first = json.object().value("layerDefinitions"_L1).toArray().first();
    return NonEmpty(first.toObject().value("name"_L1).toString());
}

std::optional<QString> QlrLayerName(const QByteArray& document) {
    QXmlStreamReader xml(document);
    int mapLayerDepth = -1;  // depth of the first <maplayer>, once inside it
    // While mapLayerDepth is -1 the wanted depth is 0, which no start tag has, so a layername
    // before the first maplayer is ignored.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (mapLayerDepth < 0 && xml.name() == "maplayer"_L1) {
                mapLayerDepth = depth;
            } else if (depth == mapLayerDepth + 1 && xml.name() == "layername"_L1) {
                const QString name = xml.readElementText();
                return xml.hasError() ? std::nullopt : NonEmpty(name);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == mapLayerDepth) return std::nullopt;  // the first map layer had no name
            --depth;
        }
    }
    return std::nullopt;
}

QString LayerFileText(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    std::optional<QString> name;
    if (suffix == "lyrx"_L1 || suffix == "qlr"_L1) {
        QFile file;
        if (OpenFileByName(file, path)) {
            const QByteArray document = file.readAll();
            name = suffix == "lyrx"_L1 ? LyrxLayerName(document) : QlrLayerName(document);
        }
    }
    return name.value_or(info.completeBaseName());
}

}  // namespace tarvik::catalog
