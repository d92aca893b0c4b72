/*
 * Collects GDAL's messages through a pushed error handler and picks the one to show, adding PROJ
 * refusals that the handler missed by comparing a per-thread count with its value at the start.
 */
#include "import/gdal/gdal_error_capture.h"

#include "import/gdal/gdal_guards.h"

namespace tarvik::catalog {

GdalErrorCapture::GdalErrorCapture()
    : projRefusalsSeen_(ProjFileRefusalCount()), pusher_(&GdalErrorCapture::Collect, this) {}

QString GdalErrorCapture::projRefusal() const {
    return ProjFileRefusalCount() != projRefusalsSeen_ ? LastProjFileRefusal() : QString();
}

QString GdalErrorCapture::message() const {
    // Reached when only the count shows a refusal; it outranks any failure collected.
    if (refusal_.empty() && refused()) return projRefusal();
    const std::string& shown =
        !refusal_.empty() ? refusal_ : (lastFailure_.empty() ? lastWarning_ : lastFailure_);
    return QString::fromUtf8(shown).trimmed();
}

void GdalErrorCapture::forget() {
    projRefusalsSeen_ = ProjFileRefusalCount();
    refusal_.clear();
    lastFailure_.clear();
    lastWarning_.clear();
}

void CPL_STDCALL GdalErrorCapture::Collect(CPLErr level, CPLErrorNum number, const char* message) {
    auto* self = static_cast<GdalErrorCapture*>(CPLGetErrorHandlerUserData());
    if (self == nullptr || message == nullptr) return;
    // Only the first refusal is kept, while failures and warnings overwrite earlier ones. A
    // refusal raised as CE_Failure is stored as the last failure too.
    if (number == kGuardRefusal && self->refusal_.empty()) self->refusal_ = message;
    if (level == CE_Failure || level == CE_Fatal)
        self->lastFailure_ = message;
    else if (level == CE_Warning)
        self->lastWarning_ = message;
    // Debug messages are dropped.
}

}  // namespace tarvik::catalog
