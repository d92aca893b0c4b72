#include "cli/inventory_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "analysis/number_text.h"

namespace tarvik::cli {
namespace {

QString CsvField(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') &&
        !value.contains(u'\n')) {
        return value;
    }
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

}  // namespace

QByteArray InventoryCsv(const std::vector<InventoryRow>& rows) {
    QString csv = QStringLiteral(
        "path,kind,features,coordinate_system,code,min_x,min_y,max_x,max_y,finest_accuracy,"
        "message\r\n");
    for (const InventoryRow& row : rows) {
        QStringList fields{row.path, row.kind,
                           row.features ? QString::number(*row.features) : QString(),
                           row.coordinateSystem, row.code};
        for (std::size_t i = 0; i < 4; ++i) fields << (row.extent ? (*row.extent)[i] : QString());
        fields << row.finestAccuracy.value_or(QString()) << row.message;
        for (QString& field : fields) field = CsvField(field);
        csv += fields.join(u',') + QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}

QByteArray InventoryJson(const std::vector<InventoryRow>& rows) {
    QJsonArray array;
    for (const InventoryRow& row : rows) {
        QJsonValue extent = QJsonValue::Null;
        if (row.extent) {
            const auto& texts = *row.extent;
            extent = QJsonObject{{QStringLiteral("minX"), TextToNumber(texts[0])},
                                 {QStringLiteral("minY"), TextToNumber(texts[1])},
                                 {QStringLiteral("maxX"), TextToNumber(texts[2])},
                                 {QStringLiteral("maxY"), TextToNumber(texts[3])}};
        }
        array.append(QJsonObject{
            {QStringLiteral("path"), row.path},
            {QStringLiteral("kind"), TextOrNull(row.kind)},
            {QStringLiteral("features"), row.features
                                             ? QJsonValue(static_cast<qint64>(*row.features))
                                             : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("coordinateSystem"), TextOrNull(row.coordinateSystem)},
            {QStringLiteral("code"), TextOrNull(row.code)},
            {QStringLiteral("extent"), extent},
            {QStringLiteral("finestAccuracy"), row.finestAccuracy
                                                   ? QJsonValue(TextToNumber(*row.finestAccuracy))
                                                   : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("message"), TextOrNull(row.message)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}  // namespace tarvik::cli
