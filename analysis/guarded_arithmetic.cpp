/*
 * Turns a NaN, an infinite result or a zero divisor into a Failure naming the step; a finite
 * result passes through unchanged.
 */
#include "guarded_arithmetic.h"

#include <cmath>

#include "failure.h"

namespace tarvik {

double Checked(double result, const char* step) {
    if (std::isnan(result)) {
        throw Failure(
            failure_number::kInvalidOperation,
            QStringLiteral("Invalid floating-point operation in %1").arg(QString::fromUtf8(step)));
    }
    if (std::isinf(result)) {
        throw Failure(failure_number::kOverflow,
                      QStringLiteral("Overflow in %1: the result is beyond the range of a double")
                          .arg(QString::fromUtf8(step)));
    }
    return result;
}

double CheckedDivide(double dividend, double divisor, const char* step) {
    // Tested before dividing, since 1 / 0 gives infinity and would be reported as overflow, and 0
    // / 0 as an invalid operation. Negative zero also equals 0 here.
    if (divisor == 0) {
        throw Failure(failure_number::kDivisionByZero,
                      QStringLiteral("Division by zero in %1").arg(QString::fromUtf8(step)));
    }
    return Checked(dividend / divisor, step);
}

}  // namespace tarvik
