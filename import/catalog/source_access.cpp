#include "import/catalog/source_access.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "import/catalog/catalog_failure.h"
#include "import/catalog/gdal_open.h"

namespace tarvik::catalog {
namespace {

// The system's reason in English, as every other message is, whatever the
// user's locale.
QString Reason(int error) {
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return QString::fromLocal8Bit(::strerror_l(error, english));
}

[[noreturn]] void RaiseForErrno(const QString& source, int error) {
    if (error == ENOENT || error == ENOTDIR) RaiseNothingAt(source);
    RaiseCannotRead(source, Reason(error));
}

bool IsFileOrFolder(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

}  // namespace

void RequireReadableSource(const QString& source) {
    // GDAL's virtual file systems reach the network and archives; only the
    // in-memory files this process made itself (tests, fuzzers) are read.
    if (source.startsWith(u"/vsi")) {
        if (!MayOpenPath(source)) {
            RaiseCannotRead(source, QStringLiteral("only files and folders on disk are read"));
        }
        if (KindOfPath(source) == PathKind::Missing) RaiseNothingAt(source);
        return;
    }
    const QByteArray path = QFile::encodeName(source);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) RaiseForErrno(source, errno);
    if (!IsFileOrFolder(status)) RaiseNotData(source);
    // Opening tells what the process may read, capabilities included, which
    // access() does not for root. Non-blocking, and checked again on the
    // descriptor, in case a FIFO took the file's place since the stat.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) RaiseForErrno(source, errno);
    const bool fileOrFolder = ::fstat(descriptor, &status) == 0 && IsFileOrFolder(status);
    ::close(descriptor);
    if (!fileOrFolder) RaiseNotData(source);
}

}  // namespace tarvik::catalog
