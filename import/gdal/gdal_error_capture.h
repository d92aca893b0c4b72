#pragma once

#include <cpl_error.h>

#include <QString>
#include <string>

namespace tarvik::catalog {

// While alive, GDAL's errors, warnings and debug messages on this thread are
// kept here instead of being printed, so that they can reach the user as the
// description of a Failure.
class GdalErrorCapture {
  public:
    GdalErrorCapture();
    GdalErrorCapture(const GdalErrorCapture&) = delete;
    GdalErrorCapture& operator=(const GdalErrorCapture&) = delete;

    // Whether GDAL reported a failure since construction or the last forget().
    bool failed() const { return !lastFailure_.empty(); }
    // Whether a guard refused what GDAL or PROJ asked for (gdal_guards.h).
    bool refused() const { return !refusal_.empty() || !projRefusal().isEmpty(); }
    // Why a file a coordinate system names was refused to PROJ since
    // construction or the last forget(), seen by GDAL's error handlers or
    // not (GDAL reads some systems under handlers of its own); else empty.
    // Such a system would be read wrong, so the read ends.
    QString projRefusal() const;
    // The first refusal of the guards (gdal_guards.h), which the failures
    // that follow it only echo; else GDAL's last failure message, else its
    // last warning, else empty.
    QString message() const;
    // Drops what was seen so far, e.g. a probing driver's complaints once the
    // data is open.
    void forget();

  private:
    static void CPL_STDCALL Collect(CPLErr level, CPLErrorNum number, const char* message);

    std::string refusal_;
    std::string lastFailure_;
    std::string lastWarning_;
    unsigned projRefusalsSeen_;
    CPLErrorHandlerPusher pusher_;
};

}  // namespace tarvik::catalog
