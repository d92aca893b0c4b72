#include "import/catalog/source_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QByteArrayView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "analysis/display_text.h"
#include "base/file_name_bytes.h"
#include "import/catalog/folder_snapshot.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/sources_opened_once.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/special_file.h"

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

// Whether a driver reading `source` may open `name` in the same folder:
// the same stem followed by a dot or an underscore, or the stem alone.
// Case-insensitive, as GDAL looks for roads.SHX as well as roads.shx.
bool IsCompanion(QByteArrayView name, QByteArrayView stem) {
    if (name.size() < stem.size() || qstrnicmp(name.data(), stem.data(), stem.size()) != 0)
        return false;
    return name.size() == stem.size() || name[stem.size()] == '.' || name[stem.size()] == '_';
}

// A file a driver may open along with `source` that is not a file or folder:
// for a file, its companions in its folder; for a folder, what it holds.
// Entries that cannot be listed or stat'ed are let through: GDAL fails on
// them at once rather than blocks.
void RequireFileCompanions(const QString& source, const QByteArray& path, bool folder) {
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray directory =
        folder ? path : (slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1)));
    const QByteArray own = slash < 0 ? path : path.mid(slash + 1);
    const qsizetype dot = own.lastIndexOf('.');
    const QByteArrayView stem = dot > 0 ? QByteArrayView(own).first(dot) : QByteArrayView(own);
    if (!directory.endsWith('/')) directory += '/';

    const std::shared_ptr<const FolderSnapshot> snapshot = SnapshotOf(directory);
    // A folder's companions are all it holds; a file's begin with its stem.
    for (const FolderSnapshot::OddEntry& entry :
         folder ? std::span(snapshot->oddEntries) : snapshot->oddEntriesStartingWith(stem)) {
        if (entry.name == "." || entry.name == ".." ||
            (!folder && (entry.name == own || !IsCompanion(entry.name, stem))))
            continue;
        const QByteArray companion = directory + entry.name;
        mode_t mode = entry.mode;
        if (mode == 0) {
            struct stat status {};
            if (::stat(companion.constData(), &status) != 0) continue;
            mode = status.st_mode;
        }
        if (QString reason = SpecialModeReason(companion, mode); !reason.isEmpty())
            RaiseCannotRead(source, reason);
    }
}

void RequireReadableSourceNow(const QString& source, Companions companions) {
    // GDAL's virtual file systems reach the network and archives; only the
    // in-memory files this process made itself (tests, fuzzers) are read.
    if (source.startsWith(u"/vsi")) {
        if (!MayOpenPath(source)) {
            RaiseCannotRead(source, QStringLiteral("only files and folders on disk are read"));
        }
        if (KindOfPath(source) == PathKind::Missing) RaiseNothingAt(source);
        return;
    }
    const QByteArray path = EncodeFileName(source);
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
    if (companions == Companions::Checked) {
        RequireFileCompanions(source, path, S_ISDIR(status.st_mode));
    }
}

}  // namespace

void RequireReadableSource(const QString& source, Companions companions) {
    SourcesOpenedOnce* const once = SourcesOpenedOnce::current();
    if (once != nullptr && once->passed(source, companions)) return;
    RequireReadableSourceNow(source, companions);
    if (once != nullptr) once->pass(source, companions);
}

}  // namespace tarvik::catalog
