#include "save_analysis.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "analysis/failure.h"

namespace tarvik {
namespace {

const QString kSource = QStringLiteral("WriteAnalysis");

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void RaiseFileError(const QString& fileName, const QString& reason,
                                 const QString& outcome) {
    throw Failure(failure_number::kFileError, kSource,
                  QStringLiteral("The analysis could not be saved to \"%1\": %2.%3")
                      .arg(QDir::toNativeSeparators(fileName), reason, outcome));
}

// What became of the file after a rollback, as a sentence for the user.
QString Outcome(bool cutBack, bool existedBefore) {
    if (existedBefore) {
        return cutBack ? QStringLiteral(" The file was left as it was.")
                       : QStringLiteral(" The file may now end with part of the report.");
    }
    return cutBack ? QStringLiteral(" The new file was left empty.")
                   : QStringLiteral(" The new file may hold part of the report.");
}

// Undoes a failed append on the still open file, so that no torn record
// stays; a file that this save created is removed again. A device such as
// /dev/full refuses to be resized, but it never grew either.
QString RollBack(QFile& file, qint64 oldLength, bool existedBefore) {
    const QString fileName = file.fileName();
    const bool cutBack = file.resize(oldLength) || file.size() == oldLength;
    file.close();
    if (!existedBefore && QFile::remove(fileName)) return QString();
    return Outcome(cutBack, existedBefore);
}

// The same once the handle is gone (a failed close): by the name.
QString RollBackByName(const QString& fileName, qint64 oldLength, bool existedBefore) {
    if (!existedBefore && QFile::remove(fileName)) return QString();
    const bool cutBack =
        QFile::resize(fileName, oldLength) || QFileInfo(fileName).size() == oldLength;
    return Outcome(cutBack, existedBefore);
}

}  // namespace

void WriteAnalysis(const QString& fileName, const QString& report, Controls& controls) {
    const QByteArray record = (report + QStringLiteral("\r\n")).toUtf8();
    const bool existedBefore = QFileInfo::exists(fileName);

    // Unbuffered: a write error shows at the write itself, and nothing is
    // left in a buffer that a later resize or close would write after the
    // rollback.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        RaiseFileError(fileName, file.errorString(), QString());
    }
    const qint64 oldLength = file.size();

    QString reason;
    const qint64 written = file.write(record);
    if (written != record.size()) {
        // A short write sets no error text of its own; errno tells why the
        // rest was refused (disk full, file size limit).
        const int error = errno;
        reason = written < 0 ? file.errorString() : ErrnoText(error);
    } else if (!file.flush()) {
        reason = file.errorString();
    } else if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        // The confirmation promises the record is kept, so it must reach the
        // disk first; EINVAL only says this kind of file has nothing to sync.
        reason = ErrnoText(errno);
    }
    if (!reason.isEmpty()) {
        RaiseFileError(fileName, reason, RollBack(file, oldLength, existedBefore));
    }

    file.close();
    if (file.error() != QFileDevice::NoError) {
        RaiseFileError(fileName, file.errorString(),
                       RollBackByName(fileName, oldLength, existedBefore));
    }

    controls.messageBox(QStringLiteral("Your parameters have been saved."), QStringLiteral("Saved"),
                        MessageButtons::Ok, MessageIcon::None);
}

void cmdSave_Click(const AnalysisState& state, Controls& controls) {
    const std::optional<QString> fileName =
        controls.runSaveDialog(QStringLiteral("Text Files (*.txt)"));
    if (!fileName) return;
    try {
        WriteAnalysis(*fileName, state.strAnalysis, controls);
    } catch (const Failure& failure) {
        if (failure.number() != failure_number::kFileError) throw;
        controls.messageBox(failure.description(), QStringLiteral("Tarvik"), MessageButtons::Ok,
                            MessageIcon::Error);
    }
}

}  // namespace tarvik
