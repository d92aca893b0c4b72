/*
 * Maps a file's mode bits to a sentence refusing pipes, sockets and devices, and to an empty
 * string for any other mode.
 */
#include "import/gdal/special_file.h"

#include <sys/stat.h>

#include <QLatin1StringView>

#include "analysis/display_text.h"
#include "base/file_name_bytes.h"

namespace tarvik::catalog {
namespace {

const char* SpecialKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return nullptr;
}

}  // namespace

QString SpecialModeReason(const QByteArray& path, mode_t mode) {
    const char* kind = SpecialKind(mode);
    if (kind == nullptr) return {};
    // Both arguments go into one arg() call, so a "%2" within the path itself is not substituted.
    return QStringLiteral("%1 is %2, not a file, and reading it could block for good")
        .arg(DisplayText(DecodeFileName(path), ControlCharacters::Kept), QLatin1StringView(kind));
}

QString SpecialFileReason(const QByteArray& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a pipe is judged as the pipe; a failed stat gives
    // no reason.
    if (::stat(path.constData(), &status) != 0) return {};
    return SpecialModeReason(path, status.st_mode);
}

}  // namespace tarvik::catalog
