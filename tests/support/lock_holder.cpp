/*
 * Runs a helper process that holds a file lock and steers it through its standard input and
 * output. The constructor starts it and waits for "locked", release() writes an order and waits
 * for "released", and the destructor ends it by closing its input. Each single wait is capped by
 * kAnswerLimitMs.
 */
#include "tests/support/lock_holder.h"

#include "tests/support/standard_streams.h"

namespace tarvik::testing {
namespace {

constexpr int kAnswerLimitMs = 10000;

// The words must match what the helper compares: it takes any word other than "flock" or "posix"
// as ofd.
const char* ProgramArgument(LockKind kind) {
    switch (kind) {
        case LockKind::Flock:
            return "flock";
        case LockKind::Posix:
            return "posix";
        case LockKind::Ofd:
            return "ofd";
    }
    return "";
}

bool Answers(QProcess& program, const QByteArray& line) {
    // Output may arrive in pieces, so this waits for a whole line; the limit restarts with each
    // piece. "busy\n" fails the comparison at once.
    while (!program.canReadLine()) {
        if (!program.waitForReadyRead(kAnswerLimitMs)) return false;
    }
    return program.readLine() == line;
}

}  // namespace

const char* LockKindName(LockKind kind) {
    switch (kind) {
        case LockKind::Flock:
            return "Flock";
        case LockKind::Posix:
            return "Posix";
        case LockKind::Ofd:
            return "Ofd";
    }
    return "";
}

LockHolder::LockHolder(LockKind kind, const QString& fileName)
    : program_(std::make_unique<QProcess>()) {
    OpenClosedStandardStreams();
    program_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_->start(QStringLiteral(TARVIK_LOCK_HOLDING_PROGRAM),
                    {QString::fromLatin1(ProgramArgument(kind)), fileName});
    locked_ = program_->waitForStarted(kAnswerLimitMs) && Answers(*program_, "locked\n");
}

LockHolder::~LockHolder() {
    // End of input ends the helper's read loop, and the lock goes with the process; kill() is only
    // for one that does not exit in time.
    program_->closeWriteChannel();
    if (!program_->waitForFinished(kAnswerLimitMs)) {
        program_->kill();
        program_->waitForFinished(kAnswerLimitMs);
    }
}

bool LockHolder::release() {
    program_->write("release\n");
    return program_->waitForBytesWritten(kAnswerLimitMs) && Answers(*program_, "released\n");
}

}  // namespace tarvik::testing
