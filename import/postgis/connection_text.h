#pragma once

// A connection's text as libpq reads it: a conninfo ("dbname=gis host=db")
// or a URI, with or without "PG:" before it. Where its password is, what
// may be shown of it, and what of a message may be shown.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace tarvik::catalog {

class ConnectionText {
  public:
    using Secret = std::pair<QByteArray, QByteArray>;  // keyword, value

    // `connection` without the bar and the item.
    explicit ConnectionText(const QString& connection);

    // What libpq is handed.
    const QByteArray& body() const { return body_; }
    // libpq reads it; else `failure` is libpq's reason.
    bool readable() const { return readable_; }
    const QString& failure() const { return failure_; }
    // The text without password and sslpassword, as close to the typed one
    // as libpq reads it the same; the text itself when it holds neither.
    const QString& shown() const { return shown_; }
    const std::vector<Secret>& secrets() const { return secrets_; }

    // A password given besides the text, never to be shown either.
    void addSecret(const QByteArray& value);

    // `message` (libpq's or the server's) as it may be shown: without the
    // passwords, and, where libpq cannot read the text, never with anything
    // typed after a password or after where libpq stopped reading.
    QString scrubbed(const QString& message) const;

  private:
    QByteArray body_;
    bool readable_ = true;
    QString failure_;
    QString shown_;
    std::vector<Secret> secrets_;
    std::vector<QByteArray> extraSecrets_;
    qsizetype hiddenFrom_ = -1;  // in an unreadable body: nothing from here on is shown
};

}  // namespace tarvik::catalog
