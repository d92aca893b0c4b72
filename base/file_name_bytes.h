#pragma once

// File names are bytes; catalog paths are QStrings. A name that is not valid
// UTF-8 still has to be listed, opened by its real bytes and shown, so each
// byte that is not part of a valid UTF-8 sequence travels inside the QString
// as the lone low surrogate U+DC80 + (byte - 0x80) ("surrogateescape").
// Valid UTF-8 never decodes to a lone surrogate, so the mapping is
// unambiguous and every byte string survives the round trip:
//   "caf\xC3\xA9"     <->  u"caf\u00E9"   valid UTF-8: decoded as usual
//   "caf\xE9"         <->  u"caf\uDCE9"   Latin-1 é: escaped
//   "\xC0\x80"        <->  u"\uDCC0\uDC80" overlong: each byte escaped
//   "\xED\xA0\x80"    <->  three escapes   an encoded surrogate is not UTF-8
// Qt's own QFile::encodeName/decodeName replace such bytes with U+FFFD,
// which cannot find the file again.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace tarvik {

// A name or path from the file system, as the catalog carries it.
QString DecodeFileName(QByteArrayView bytes);

// The exact bytes the file system and GDAL know the name or path by. A lone
// surrogate outside U+DC80..U+DCFF, which no decoded name holds, becomes
// U+FFFD's UTF-8 (QFile::encodeName writes '?', which a real name may hold).
QByteArray EncodeFileName(const QString& name);

// QFileInfo::exists() and isDir() on the path's bytes (symbolic links
// followed).
bool ExistsByName(const QString& path);
bool IsFolderByName(const QString& path);

// Opens `file` read-only on the file `path` names by its bytes, where
// QFile::open(), through encodeName, would miss it.
bool OpenFileByName(QFile& file, const QString& path,
                    QIODevice::OpenMode mode = QIODevice::ReadOnly);

}  // namespace tarvik
