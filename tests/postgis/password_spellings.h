#pragma once

// The role "spelled" of the test cluster and its password, written in each
// way libpq reads a connection text: every one must stay out of all that
// is shown, copied, saved or printed.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "tests/postgis/test_cluster.h"

namespace tarvik::testing {

struct PasswordSpelling {
    const char* name;
    QString typed;  // public.roads by the role's password
    QString shown;  // what is shown of it
    bool connects;  // else the message names `shown`, and says why without the password
};

// Qx7|Zk9 Wv4'Jm2\Hp5@Rt8:Ly3, and each piece between its separators.
inline const QStringList& PasswordPieces() {
    using namespace Qt::StringLiterals;
    static const QStringList pieces = {u"Qx7"_s, u"Zk9"_s, u"Wv4"_s, u"Jm2"_s,
                                       u"Hp5"_s, u"Rt8"_s, u"Ly3"_s};
    return pieces;
}

// The pieces of the password found in `text`.
inline QStringList PasswordPiecesIn(const QString& text) {
    QStringList found;
    for (const QString& piece : PasswordPieces())
        if (text.contains(piece)) found << piece;
    return found;
}

inline std::vector<PasswordSpelling> PasswordSpellings() {
    using namespace Qt::StringLiterals;
    const QString port = QString::number(Cluster().port);
    const QString conninfo = u"PG:host=127.0.0.1 port=%1 dbname=gis user=spelled"_s.arg(port);
    const QString encoded = u"Qx7%7CZk9%20Wv4%27Jm2%5CHp5%40Rt8%3ALy3"_s;
    const QString host = u"127.0.0.1:%1/gis"_s.arg(port);
    const QString table = u"|public.roads"_s;
    return {
        {"QuotedWithABarABlankAndEscapes",
         conninfo + uR"( password='Qx7|Zk9 Wv4\'Jm2\\Hp5@Rt8:Ly3')"_s + table, conninfo + table,
         true},
        {"UnquotedWithEscapedBarAndBlank",
         conninfo + uR"( password=Qx7\|Zk9\ Wv4\'Jm2\\Hp5@Rt8:Ly3)"_s + table, conninfo + table,
         true},
        {"QuotedFirstWithNoBlankAfter",
         uR"(PG:password='Qx7|Zk9 Wv4\'Jm2\\Hp5@Rt8:Ly3')"_s + conninfo.mid(3) + table,
         conninfo + table, true},
        {"UriUserAndPassword", u"postgresql://spelled:"_s + encoded + u'@' + host + table,
         u"postgresql://spelled@"_s + host + table, true},
        {"UriPasswordParameter",
         u"postgresql://"_s + host + u"?user=spelled&password="_s + encoded + table,
         u"postgresql://"_s + host + u"?user=spelled"_s + table, true},
        {"UriPercentEncodedKeyword",
         u"postgresql://"_s + host + u"?user=spelled&pass%77ord="_s + encoded + table,
         u"postgresql://"_s + host + u"?user=spelled"_s + table, true},
        {"UriAfterPG", u"PG:postgresql://spelled:"_s + encoded + u'@' + host + table,
         u"PG:postgresql://spelled@"_s + host + table, true},
        // libpq cannot read these: it would quote the password in its reason.
        {"UriMalformedPercentToken", u"postgresql://spelled:Qx7%zzZk9Wv4@"_s + host + table,
         u"postgresql://spelled@"_s + host + table, false},
        {"UriMalformedKeyword",
         u"postgresql://"_s + host + u"?user=spelled&pass%7word="_s + encoded + table,
         u"postgresql://"_s + host + u"?user=spelled"_s + table, false},
        {"UriInCapitals", u"POSTGRESQL://spelled:"_s + encoded + u'@' + host + table,
         u"POSTGRESQL://spelled@"_s + host + table, false},
        {"UnescapedBlank", conninfo + u" password=Qx7 Zk9=Wv4 Jm2"_s + table, conninfo + table,
         false},
        // The bar is in the quote that never ends: all is the connection.
        {"UnterminatedQuote", conninfo + u" password='Qx7|Zk9 Wv4"_s + table, conninfo, false},
        // Read, and refused by the server.
        {"WrongPasswordWithABar", conninfo + u" password='Qx7|Zk9 Wv4'"_s + table, conninfo + table,
         false},
    };
}

}  // namespace tarvik::testing
