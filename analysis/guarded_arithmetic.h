#pragma once

namespace tarvik {

// Every floating-point step of the analysis and the diagram is checked right
// after it: an infinite result is an overflow, a NaN an invalid operation.
// `step` names the step in the failure's description.
double Checked(double result, const char* step);

// Division that also fails on a zero divisor.
double CheckedDivide(double dividend, double divisor, const char* step);

}  // namespace tarvik
