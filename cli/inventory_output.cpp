/*
 * Turns inventory rows into text and into bytes. InventoryText writes CSV or JSON in pieces and
 * remembers between calls whether a JSON element has gone out. EncodeRows and DecodeRows pass the
 * same rows through a QDataStream, where a flag goes before each optional value. A field added to
 * InventoryRow needs its place in the CSV heading and record, in the JSON object, and at the same
 * point in encoder and decoder.
 */
#include "cli/inventory_output.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace tarvik::cli {
namespace {

using namespace Qt::StringLiterals;

// Quotes a field just when it holds a comma, a quote or a line end, and doubles the quotes inside:
// a,"b" becomes "a,""b""". An empty value stays empty, without quotes.
QString CsvField(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') &&
        !value.contains(u'\n')) {
        return value;
    }
    return u'"' + QString(value).replace(u'"', u"\"\""_s) + u'"';
}

// The shortest text that reads back as the same double.
QString NumberField(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough. to_chars writes no closing null; the length comes from `end`.
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? QString::fromLatin1(text.data(), end - text.data()) : QString();
}

template <typename T, typename Write>
QString OrEmpty(const std::optional<T>& value, Write write) {
    return value ? write(*value) : QString();
}

// Adds four fields even without an extent, so that the columns after it keep their places.
void AppendExtent(QStringList& fields, const std::optional<catalog::Extent>& extent) {
    for (double catalog::Extent::*side : {&catalog::Extent::minX, &catalog::Extent::minY,
                                          &catalog::Extent::maxX, &catalog::Extent::maxY}) {
        fields << (extent ? NumberField((*extent).*side) : QString());
    }
}

void AppendRange(QStringList& fields, const std::optional<ValueRange>& range) {
    fields << (range ? NumberField(range->min) : QString())
           << (range ? NumberField(range->max) : QString());
}

// The fields follow the heading in start() one for one: 7 up to the code, 4 for the extent, 2 each
// for Z and M, 4 for the stored extent and 3 more make 22. Quoting comes last, over all of them.
QByteArray CsvRecord(const InventoryRow& row) {
    QStringList fields{row.path,
                       row.kind,
                       row.format,
                       row.geometryType,
                       OrEmpty(row.features, [](long long n) { return QString::number(n); }),
                       row.coordinateSystem,
                       row.code};
    AppendExtent(fields, row.extent);
    AppendRange(fields, row.ranges.z);
    AppendRange(fields, row.ranges.m);
    AppendExtent(fields, row.storedExtent);
    fields << OrEmpty(row.storedExtentStale,
                      [](bool stale) { return stale ? u"true"_s : u"false"_s; })
           << OrEmpty(row.finestAccuracy, NumberField) << row.message;
    for (QString& field : fields) field = CsvField(field);
    return (fields.join(u',') + u"\r\n"_s).toUtf8();
}

QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

template <typename T, typename Make>
QJsonValue OrNull(const std::optional<T>& value, Make make) {
    return value ? QJsonValue(make(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject ExtentObject(const catalog::Extent& e) {
    return {{u"minX"_s, e.minX}, {u"minY"_s, e.minY}, {u"maxX"_s, e.maxX}, {u"maxY"_s, e.maxY}};
}

QJsonObject RangeObject(const ValueRange& range) {
    return {{u"min"_s, range.min}, {u"max"_s, range.max}};
}

// The row as one element of an indented array, as QJsonDocument indents it,
// without the array's brackets and line ends around it.
QByteArray JsonElement(const InventoryRow& row) {
    const auto same = [](auto value) { return value; };
    // QJsonObject keeps its keys sorted, so the order here does not show in the text.
    const QJsonObject object{
        {u"path"_s, row.path},
        {u"kind"_s, TextOrNull(row.kind)},
        {u"format"_s, TextOrNull(row.format)},
        {u"geometryType"_s, TextOrNull(row.geometryType)},
        {u"features"_s, OrNull(row.features, [](long long n) { return static_cast<qint64>(n); })},
        {u"coordinateSystem"_s, TextOrNull(row.coordinateSystem)},
        {u"code"_s, TextOrNull(row.code)},
        {u"extent"_s, OrNull(row.extent, ExtentObject)},
        {u"z"_s, OrNull(row.ranges.z, RangeObject)},
        {u"m"_s, OrNull(row.ranges.m, RangeObject)},
        {u"storedExtent"_s, OrNull(row.storedExtent, ExtentObject)},
        {u"storedExtentStale"_s, OrNull(row.storedExtentStale, same)},
        {u"finestAccuracy"_s, OrNull(row.finestAccuracy, same)},
        {u"message"_s, TextOrNull(row.message)},
    };
    // The row is laid out inside an array of one, so that its lines get an element's indent; the
    // brackets are then cut off by length. What is left ends with the closing brace, without a
    // line end.
    const QByteArray array = QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Indented);
    constexpr qsizetype kOpening = 2;  // "[\n"
    constexpr qsizetype kClosing = 3;  // "\n]\n"
    return array.mid(kOpening, array.size() - kOpening - kClosing);
}

// Optional values on the stream: whether there is one, then the value.
template <typename T, typename Write>
void Put(QDataStream& stream, const std::optional<T>& value, Write write) {
    stream << value.has_value();
    if (value) write(*value);
}

// The caller names T, as it stands in the return type alone. `read` must consume exactly what the
// matching Put wrote, or what follows is read from the wrong place.
template <typename T, typename Read>
std::optional<T> Take(QDataStream& stream, Read read) {
    bool present = false;
    stream >> present;
    if (!present) return std::nullopt;
    return read();
}

void PutExtent(QDataStream& stream, const std::optional<catalog::Extent>& extent) {
    Put(stream, extent,
        [&](const catalog::Extent& e) { stream << e.minX << e.minY << e.maxX << e.maxY; });
}

std::optional<catalog::Extent> TakeExtent(QDataStream& stream) {
    return Take<catalog::Extent>(stream, [&] {
        catalog::Extent e;
        stream >> e.minX >> e.minY >> e.maxX >> e.maxY;
        return e;
    });
}

void PutRange(QDataStream& stream, const std::optional<ValueRange>& range) {
    Put(stream, range, [&](const ValueRange& r) { stream << r.min << r.max; });
}

std::optional<ValueRange> TakeRange(QDataStream& stream) {
    return Take<ValueRange>(stream, [&] {
        ValueRange r;
        stream >> r.min >> r.max;
        return r;
    });
}

}  // namespace

// A side may be off by exactly the accuracy: with 0.5, a stored minX of 100 is not stale against
// 100.5 but is against 100.75. Without an accuracy the allowance is 0, and 100.5 is stale as well.
bool StoredExtentIsStale(const catalog::Extent& stored, const catalog::Extent& actual,
                         std::optional<double> accuracy) {
    const double allowed = accuracy.value_or(0);
    return std::abs(stored.minX - actual.minX) > allowed ||
           std::abs(stored.minY - actual.minY) > allowed ||
           std::abs(stored.maxX - actual.maxX) > allowed ||
           std::abs(stored.maxY - actual.maxY) > allowed;
}

// Nothing in the bytes names a field, so the order here is the format. The stream keeps its
// default version at both ends, which therefore need the same default.
QByteArray EncodeRows(const std::vector<InventoryRow>& rows) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << static_cast<quint64>(rows.size());
    for (const InventoryRow& row : rows) {
        stream << row.path << row.kind << row.format << row.geometryType;
        Put(stream, row.features, [&](long long n) { stream << static_cast<qint64>(n); });
        stream << row.coordinateSystem << row.code;
        PutExtent(stream, row.extent);
        PutRange(stream, row.ranges.z);
        PutRange(stream, row.ranges.m);
        PutExtent(stream, row.storedExtent);
        Put(stream, row.storedExtentStale, [&](bool stale) { stream << stale; });
        Put(stream, row.finestAccuracy, [&](double accuracy) { stream << accuracy; });
        stream << row.message;
    }
    return bytes;
}

std::vector<InventoryRow> DecodeRows(const QByteArray& bytes) {
    QDataStream stream(bytes);
    quint64 count = 0;
    stream >> count;
    std::vector<InventoryRow> rows;
    // A failed read ends the loop after the row it happened in, whatever the count says. Empty
    // input leaves the count at 0 and gives no rows.
    for (quint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        InventoryRow row;
        stream >> row.path >> row.kind >> row.format >> row.geometryType;
        row.features = Take<long long>(stream, [&] {
            qint64 n = 0;
            stream >> n;
            return static_cast<long long>(n);
        });
        stream >> row.coordinateSystem >> row.code;
        row.extent = TakeExtent(stream);
        row.ranges.z = TakeRange(stream);
        row.ranges.m = TakeRange(stream);
        row.storedExtent = TakeExtent(stream);
        row.storedExtentStale = Take<bool>(stream, [&] {
            bool stale = false;
            stream >> stale;
            return stale;
        });
        row.finestAccuracy = Take<double>(stream, [&] {
            double accuracy = 0;
            stream >> accuracy;
            return accuracy;
        });
        stream >> row.message;
        rows.push_back(std::move(row));
    }
    return rows;
}

QByteArray InventoryText::start() const {
    if (json_) return QByteArrayLiteral("[\n");
    return QByteArrayLiteral(
        "path,kind,format,geometry_type,features,coordinate_system,code,min_x,min_y,max_x,max_y,"
        "min_z,max_z,min_m,max_m,stored_min_x,stored_min_y,stored_max_x,stored_max_y,"
        "stored_extent_stale,finest_accuracy,message\r\n");
}

// The comma goes before each JSON element but the first, since a batch cannot know whether another
// follows: batches of two rows and one give A, comma, B, then comma, C. An empty batch adds
// nothing and leaves the flag alone.
QByteArray InventoryText::rows(const std::vector<InventoryRow>& rows) {
    QByteArray text;
    for (const InventoryRow& row : rows) {
        text +=
            json_ ? (std::exchange(anyRow_, true) ? ",\n" : "") + JsonElement(row) : CsvRecord(row);
    }
    return text;
}

// The last element has no line end, so the closing bracket brings one; without rows, start() has
// already ended the line.
QByteArray InventoryText::end() const {
    if (!json_) return {};
    return anyRow_ ? QByteArrayLiteral("\n]\n") : QByteArrayLiteral("]\n");
}

}  // namespace tarvik::cli
