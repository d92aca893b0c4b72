#include "cli/inventory_output.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <utility>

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

QByteArray CsvRecord(const InventoryRow& row) {
    QStringList fields{row.path, row.kind,
                       row.features ? QString::number(*row.features) : QString(),
                       row.coordinateSystem, row.code};
    for (std::size_t i = 0; i < 4; ++i) fields << (row.extent ? (*row.extent)[i] : QString());
    fields << row.finestAccuracy.value_or(QString()) << row.message;
    for (QString& field : fields) field = CsvField(field);
    return (fields.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

// The row as one element of an indented array, as QJsonDocument indents it,
// without the array's brackets and line ends around it.
QByteArray JsonElement(const InventoryRow& row) {
    QJsonValue extent = QJsonValue::Null;
    if (row.extent) {
        const auto& texts = *row.extent;
        extent = QJsonObject{{QStringLiteral("minX"), TextToNumber(texts[0])},
                             {QStringLiteral("minY"), TextToNumber(texts[1])},
                             {QStringLiteral("maxX"), TextToNumber(texts[2])},
                             {QStringLiteral("maxY"), TextToNumber(texts[3])}};
    }
    const QJsonObject object{
        {QStringLiteral("path"), row.path},
        {QStringLiteral("kind"), TextOrNull(row.kind)},
        {QStringLiteral("features"), row.features ? QJsonValue(static_cast<qint64>(*row.features))
                                                  : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("coordinateSystem"), TextOrNull(row.coordinateSystem)},
        {QStringLiteral("code"), TextOrNull(row.code)},
        {QStringLiteral("extent"), extent},
        {QStringLiteral("finestAccuracy"), row.finestAccuracy
                                               ? QJsonValue(TextToNumber(*row.finestAccuracy))
                                               : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("message"), TextOrNull(row.message)},
    };
    const QByteArray array = QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Indented);
    constexpr qsizetype kOpening = 2;  // "[\n"
    constexpr qsizetype kClosing = 3;  // "\n]\n"
    return array.mid(kOpening, array.size() - kOpening - kClosing);
}

}  // namespace

QByteArray EncodeRows(const std::vector<InventoryRow>& rows) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << static_cast<quint64>(rows.size());
    for (const InventoryRow& row : rows) {
        stream << row.path << row.kind << row.features.has_value()
               << static_cast<qint64>(row.features.value_or(0)) << row.coordinateSystem << row.code
               << row.extent.has_value();
        for (const QString& bound : row.extent.value_or(std::array<QString, 4>{})) stream << bound;
        stream << row.finestAccuracy.has_value() << row.finestAccuracy.value_or(QString())
               << row.message;
    }
    return bytes;
}

std::vector<InventoryRow> DecodeRows(const QByteArray& bytes) {
    QDataStream stream(bytes);
    quint64 count = 0;
    stream >> count;
    std::vector<InventoryRow> rows;
    for (quint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        InventoryRow row;
        bool hasFeatures = false, hasExtent = false, hasFinest = false;
        qint64 features = 0;
        std::array<QString, 4> extent;
        QString finest;
        stream >> row.path >> row.kind >> hasFeatures >> features >> row.coordinateSystem >>
            row.code >> hasExtent;
        for (QString& bound : extent) stream >> bound;
        stream >> hasFinest >> finest >> row.message;
        if (hasFeatures) row.features = features;
        if (hasExtent) row.extent = extent;
        if (hasFinest) row.finestAccuracy = finest;
        rows.push_back(std::move(row));
    }
    return rows;
}

QByteArray InventoryText::start() const {
    if (json_) return QByteArrayLiteral("[\n");
    return QByteArrayLiteral(
        "path,kind,features,coordinate_system,code,min_x,min_y,max_x,max_y,finest_accuracy,"
        "message\r\n");
}

QByteArray InventoryText::rows(const std::vector<InventoryRow>& rows) {
    QByteArray text;
    for (const InventoryRow& row : rows) {
        text +=
            json_ ? (std::exchange(anyRow_, true) ? ",\n" : "") + JsonElement(row) : CsvRecord(row);
    }
    return text;
}

QByteArray InventoryText::end() const {
    if (!json_) return {};
    return anyRow_ ? QByteArrayLiteral("\n]\n") : QByteArrayLiteral("]\n");
}

}  // namespace tarvik::cli
