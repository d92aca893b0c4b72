#pragma once

// One line of an inventory and its two formats.
//   CSV (RFC 4180, CR LF): path,kind,features,coordinate_system,code,
//     min_x,min_y,max_x,max_y,finest_accuracy,message
//   JSON: an array of {path, kind, features, coordinateSystem, code,
//     extent {minX, minY, maxX, maxY}, finestAccuracy, message}, null where
//     a value is not known.
// Names are written as the window shows them; numbers as its boxes and its
// accuracy list write them, never localised.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tarvik::cli {

struct InventoryRow {
    QString path;
    QString kind;
    std::optional<long long> features;
    QString coordinateSystem;
    QString code;
    std::optional<std::array<QString, 4>> extent;  // min X, min Y, max X, max Y
    std::optional<QString> finestAccuracy;         // nothing when none fits
    QString message;                               // why it could not be read

    bool read() const { return message.isEmpty(); }
};

// The rows as bytes, to hand them from the process that read them to the
// one that prints them; DecodeRows gives back what EncodeRows was given.
QByteArray EncodeRows(const std::vector<InventoryRow>& rows);
std::vector<InventoryRow> DecodeRows(const QByteArray& bytes);

// An inventory's text in pieces, to be written as the rows come: start(),
// then rows() for each batch of rows in order, then end(). The pieces
// together are the whole inventory's text.
class InventoryText {
  public:
    explicit InventoryText(bool json) : json_(json) {}
    QByteArray start() const;
    QByteArray rows(const std::vector<InventoryRow>& rows);
    QByteArray end() const;

  private:
    bool json_;
    bool anyRow_ = false;
};

}  // namespace tarvik::cli
