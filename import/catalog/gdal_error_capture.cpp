/*
 * Gives GDAL an error handler that keeps the text of the last failure and the last warning in the
 * object passed as user data, until forget() clears both.
 */
#include "import/catalog/gdal_error_capture.h"

namespace tarvik::catalog {

GdalErrorCapture::GdalErrorCapture() : pusher_(&GdalErrorCapture::Collect, this) {}

QString GdalErrorCapture::message() const {
    // A kept failure goes before a warning, even one that came later.
    return QString::fromUtf8(lastFailure_.empty() ? lastWarning_ : lastFailure_).trimmed();
}

void GdalErrorCapture::forget() {
    lastFailure_.clear();
    lastWarning_.clear();
}

void CPL_STDCALL GdalErrorCapture::Collect(CPLErr level, CPLErrorNum, const char* message) {
    auto* self = static_cast<GdalErrorCapture*>(CPLGetErrorHandlerUserData());
    if (self == nullptr || message == nullptr) return;
    if (level == CE_Failure || level == CE_Fatal)
        self->lastFailure_ = message;
    else if (level == CE_Warning)
        self->lastWarning_ = message;
    // Debug messages are dropped.
}

}  // namespace tarvik::catalog
