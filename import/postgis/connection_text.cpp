#include "import/postgis/connection_text.h"

#include <libpq-fe.h>

#include <QByteArrayList>
#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "import/postgis/database.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;

constexpr const char* kSecretKeywords[] = {"password", "sslpassword"};
constexpr const char* kUriPrefixes[] = {"postgresql://", "postgres://"};

bool IsSecret(QByteArrayView keyword) {
    return std::any_of(std::begin(kSecretKeywords), std::end(kSecretKeywords),
                       [&](const char* secret) { return keyword == QByteArrayView(secret); });
}

// Where libpq cannot read the text, a keyword it would refuse may still be
// meant as the password.
bool LooksSecret(QByteArrayView keyword) {
    return std::any_of(std::begin(kSecretKeywords), std::end(kSecretKeywords),
                       [&](const char* secret) {
                           return keyword.compare(QByteArrayView(secret), Qt::CaseInsensitive) == 0;
                       });
}

bool IsKnownKeyword(const QByteArray& keyword) {
    static const std::set<std::string> known = [] {
        std::set<std::string> keywords;
        PQconninfoOption* defaults = PQconndefaults();
        for (PQconninfoOption* option = defaults; option != nullptr && option->keyword != nullptr;
             ++option)
            keywords.insert(option->keyword);
        PQconninfoFree(defaults);
        return keywords;
    }();
    return known.count(keyword.toStdString()) > 0;
}

// libpq itself knows a URI only in lower case.
bool StartsUri(QByteArrayView text, Qt::CaseSensitivity sensitivity) {
    return std::any_of(std::begin(kUriPrefixes), std::end(kUriPrefixes), [&](const char* prefix) {
        const QByteArrayView start(prefix);
        return text.size() >= start.size() &&
               text.first(start.size()).compare(start, sensitivity) == 0;
    });
}

// The blanks of libpq's conninfo parser, isspace() in the C locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

struct Token {
    QByteArray keyword;
    qsizetype begin = 0;        // the keyword's first byte
    qsizetype valueBegin = -1;  // after "=" and the blanks; -1 without "="
    qsizetype end = 0;          // after the value and its closing quote
    bool complete = false;      // a keyword, "=" and a value that ended
};

struct Lexed {
    std::vector<Token> tokens;  // up to the first incomplete one, unless `barEnds`
    qsizetype end = 0;          // where the text ended: its size, or a bar
};

// Keyword = value pairs as libpq's conninfo parser reads them: a value is
// quoted only from its first byte, and a backslash keeps the next byte in it.
// With `barEnds`, a bar outside a quoted value, and not escaped, ends the text.
Lexed LexConninfo(QByteArrayView text, bool barEnds) {
    Lexed lexed;
    const qsizetype size = text.size();
    const auto ended = [&](qsizetype at) { return at >= size || (barEnds && text[at] == '|'); };
    qsizetype at = 0;
    while (!ended(at)) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        Token token;
        token.begin = at;
        while (!ended(at) && text[at] != '=' && !IsBlank(text[at])) ++at;
        token.keyword = text.sliced(token.begin, at - token.begin).toByteArray();
        while (!ended(at) && IsBlank(text[at])) ++at;
        if (!ended(at) && text[at] == '=') {
            ++at;
            while (!ended(at) && IsBlank(text[at])) ++at;
            token.valueBegin = at;
            if (at < size && text[at] == '\'') {
                for (++at; at < size; ++at) {
                    if (text[at] == '\\') {
                        ++at;
                    } else if (text[at] == '\'') {
                        token.complete = true;
                        ++at;
                        break;
                    }
                }
                at = std::min(at, size);
            } else {
                while (!ended(at) && !IsBlank(text[at])) at += text[at] == '\\' ? 2 : 1;
                at = std::min(at, size);
                token.complete = true;
            }
        }
        token.end = at;
        lexed.tokens.push_back(token);
        // Past what libpq cannot read, only the bar is looked for.
        if (!token.complete && !barEnds) break;
    }
    lexed.end = std::min(at, size);
    return lexed;
}

struct UriParam {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype valueBegin = -1;  // after "="; -1 without one
};

// A URI taken apart where libpq's URI parser takes it apart: the user and
// password end at the first "@" before any "/", the query begins at "?".
struct UriParts {
    qsizetype prefixEnd = 0;       // after "://"
    qsizetype userEnd = -1;        // the user is [prefixEnd, userEnd); -1 without "@"
    qsizetype passwordBegin = -1;  // after the user's ":"
    qsizetype hostBegin = 0;       // after the "@", or the prefix
    qsizetype queryBegin = 0;      // at "?", or the end
    std::vector<UriParam> params;
};

UriParts LexUri(QByteArrayView text) {
    UriParts parts;
    parts.prefixEnd = text.indexOf("://") + 3;
    qsizetype at = parts.prefixEnd;
    while (at < text.size() && text[at] != '@' && text[at] != '/') ++at;
    parts.hostBegin = parts.prefixEnd;
    if (at < text.size() && text[at] == '@') {
        qsizetype colon = parts.prefixEnd;
        while (colon < at && text[colon] != ':') ++colon;
        parts.userEnd = colon;
        if (colon < at) parts.passwordBegin = colon + 1;
        parts.hostBegin = at + 1;
    }
    const qsizetype query = text.indexOf('?', parts.hostBegin);
    parts.queryBegin = query < 0 ? text.size() : query;
    for (qsizetype begin = parts.queryBegin + 1; begin <= text.size() && query >= 0;) {
        qsizetype end = text.indexOf('&', begin);
        if (end < 0) end = text.size();
        const qsizetype equals = text.sliced(begin, end - begin).indexOf('=');
        parts.params.push_back({begin, end, equals < 0 ? -1 : begin + equals + 1});
        begin = end + 1;
    }
    return parts;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded as libpq decodes a URI's parts; nothing where it refuses them.
std::optional<QByteArray> Decoded(QByteArrayView text) {
    QByteArray decoded;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        if (at + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[at + 1]);
        const int low = HexDigit(text[at + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        decoded += char(high * 16 + low);
        at += 2;
    }
    return decoded;
}

QByteArrayView ParamKey(QByteArrayView text, const UriParam& param) {
    return text.sliced(param.begin,
                       (param.valueBegin < 0 ? param.end : param.valueBegin - 1) - param.begin);
}

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

Options Parse(const QByteArray& text, QString* failure = nullptr) {
    char* error = nullptr;
    Options options(PQconninfoParse(text.constData(), &error));
    if (error != nullptr) {
        if (failure != nullptr) *failure = QString::fromUtf8(error);
        PQfreemem(error);
    }
    return options;
}

// libpq reads `candidate` as it reads the text, less its secrets.
bool SameWithoutSecrets(const PQconninfoOption* read, const QByteArray& candidate) {
    const Options reread = Parse(candidate);
    if (!reread) return false;
    const PQconninfoOption* other = reread.get();
    for (; read->keyword != nullptr && other->keyword != nullptr; ++read, ++other) {
        if (std::strcmp(read->keyword, other->keyword) != 0) return false;
        if (IsSecret(read->keyword)) {
            if (other->val != nullptr) return false;
        } else if ((read->val == nullptr) != (other->val == nullptr) ||
                   (read->val != nullptr && std::strcmp(read->val, other->val) != 0)) {
            return false;
        }
    }
    return read->keyword == nullptr && other->keyword == nullptr;
}

QByteArray Quoted(const QByteArray& value) {
    const bool plain = !value.isEmpty() && std::none_of(value.begin(), value.end(), [](char c) {
        return IsBlank(c) || c == '\'' || c == '\\' || c == '|';
    });
    if (plain) return value;
    QByteArray quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '\'';
}

// Every option libpq read but the secrets, in libpq's order.
QByteArray Rebuilt(const PQconninfoOption* read) {
    QByteArrayList pairs;
    for (; read->keyword != nullptr; ++read) {
        if (read->val != nullptr && !IsSecret(read->keyword))
            pairs << QByteArray(read->keyword) + '=' + Quoted(read->val);
    }
    return pairs.join(' ');
}

// The pairs as typed, less the secrets.
QByteArray ConninfoWithoutSecrets(const QByteArray& body) {
    QByteArrayList kept;
    for (const Token& token : LexConninfo(body, false).tokens) {
        if (!IsSecret(token.keyword)) kept << body.mid(token.begin, token.end - token.begin);
    }
    return kept.join(' ');
}

QByteArray UriWithoutSecrets(const QByteArray& body) {
    const UriParts parts = LexUri(body);
    QByteArray uri = body.left(parts.prefixEnd);
    if (parts.userEnd > parts.prefixEnd)
        uri += body.mid(parts.prefixEnd, parts.userEnd - parts.prefixEnd) + '@';
    uri += body.mid(parts.hostBegin, parts.queryBegin - parts.hostBegin);
    QByteArrayList kept;
    for (const UriParam& param : parts.params) {
        const std::optional<QByteArray> key = Decoded(ParamKey(body, param));
        if (!key || !IsSecret(*key)) kept << body.mid(param.begin, param.end - param.begin);
    }
    if (!kept.isEmpty()) uri += '?' + kept.join('&');
    return uri;
}

}  // namespace

qsizetype DatabaseItemBar(const QString& catalogPath) {
    const qsizetype prefix = catalogPath.startsWith("PG:"_L1, Qt::CaseInsensitive) ? 3 : 0;
    const QByteArray text = catalogPath.mid(prefix).toUtf8();
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    const QByteArrayView rest = QByteArrayView(text).sliced(start);
    qsizetype bar = -1;
    if (StartsUri(rest, Qt::CaseInsensitive)) {
        // A password may hold a bar; a URI has no quotes for one otherwise.
        const UriParts parts = LexUri(rest);
        bar = rest.indexOf('|', parts.userEnd < 0 ? parts.prefixEnd : parts.hostBegin);
    } else {
        const Lexed lexed = LexConninfo(rest, true);
        if (lexed.end < rest.size() && rest[lexed.end] == '|') bar = lexed.end;
    }
    if (bar < 0) return -1;
    return prefix + QString::fromUtf8(text.left(start + bar)).size();
}

ConnectionText::ConnectionText(const QString& connection) : shown_(connection) {
    const bool prefixed = connection.startsWith("PG:"_L1, Qt::CaseInsensitive);
    body_ = (prefixed ? connection.mid(3) : connection).trimmed().toUtf8();
    const bool uri = StartsUri(body_, Qt::CaseSensitive);
    const bool uriLike = StartsUri(body_, Qt::CaseInsensitive);
    const Options read = Parse(body_, &failure_);
    if (!read) {
        // A text without "=" is a database's name to libpq.
        if (!uriLike && !body_.contains('=')) {
            failure_.clear();
            return;
        }
        readable_ = false;
        QByteArrayList kept;
        if (uriLike) {
            const UriParts parts = LexUri(body_);
            QByteArray start = body_.left(parts.prefixEnd);
            if (parts.userEnd > parts.prefixEnd)
                start += body_.mid(parts.prefixEnd, parts.userEnd - parts.prefixEnd) + '@';
            if (parts.passwordBegin >= 0) hiddenFrom_ = parts.passwordBegin;
            start += body_.mid(parts.hostBegin, parts.queryBegin - parts.hostBegin);
            QByteArrayList params;
            for (const UriParam& param : parts.params) {
                if (hiddenFrom_ >= 0) break;
                const std::optional<QByteArray> key = Decoded(ParamKey(body_, param));
                if (!key)
                    hiddenFrom_ = param.begin;
                else if (LooksSecret(*key))
                    hiddenFrom_ = param.valueBegin < 0 ? param.begin : param.valueBegin;
                else
                    params << body_.mid(param.begin, param.end - param.begin);
            }
            if (!params.isEmpty()) start += '?' + params.join('&');
            if (hiddenFrom_ >= 0)
                shown_ = (prefixed ? u"PG:"_s : QString()) + QString::fromUtf8(start);
            return;
        }
        // Nothing from the password on, nor from where libpq stopped reading:
        // where the password ends is not known.
        for (const Token& token : LexConninfo(body_, false).tokens) {
            if (token.complete && IsKnownKeyword(token.keyword) && !LooksSecret(token.keyword)) {
                kept << body_.mid(token.begin, token.end - token.begin);
                continue;
            }
            hiddenFrom_ = token.valueBegin < 0 ? token.begin : token.valueBegin;
            break;
        }
        if (hiddenFrom_ >= 0) shown_ = u"PG:"_s + QString::fromUtf8(kept.join(' '));
        return;
    }
    for (const PQconninfoOption* option = read.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr && IsSecret(option->keyword))
            secrets_.emplace_back(option->keyword, option->val);
    }
    if (secrets_.empty()) return;
    QByteArray candidate = uri ? UriWithoutSecrets(body_) : ConninfoWithoutSecrets(body_);
    QString prefix = uri && !prefixed ? QString() : u"PG:"_s;
    if (!SameWithoutSecrets(read.get(), candidate)) {
        candidate = Rebuilt(read.get());
        prefix = u"PG:"_s;
    }
    shown_ = prefix + QString::fromUtf8(candidate);
}

void ConnectionText::addSecret(const QByteArray& value) { extraSecrets_.push_back(value); }

QString ConnectionText::scrubbed(const QString& message) const {
    QString text = message;
    const auto hide = [&](const QByteArray& value) {
        if (!value.isEmpty()) text.replace(QString::fromUtf8(value), u"..."_s);
    };
    for (const Secret& secret : secrets_) hide(secret.second);
    for (const QByteArray& value : extraSecrets_) hide(value);
    if (hiddenFrom_ < 0) return text;
    // libpq quotes what it could not read: each quoted piece must be plainly
    // from before the hidden part of the text, and from nowhere in it.
    const QByteArray before = body_.left(hiddenFrom_);
    bool shows = text.count(u'"') % 2 == 0;
    for (qsizetype open = text.indexOf(u'"'); shows && open >= 0;) {
        const qsizetype close = text.indexOf(u'"', open + 1);
        const QByteArray piece = text.mid(open + 1, close - open - 1).toUtf8();
        if (!piece.isEmpty())
            shows =
                before.contains(piece) &&
                body_.indexOf(piece, std::max<qsizetype>(0, hiddenFrom_ - piece.size() + 1)) < 0;
        open = text.indexOf(u'"', close + 1);
    }
    if (shows) return text;
    return u"libpq cannot read the connection text, and its reason would quote what may be a "
           u"password"_s;
}

}  // namespace tarvik::catalog
