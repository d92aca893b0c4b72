/*
 * Stores a failure's number and text, plus a UTF-8 copy for what().
 */
#include "failure.h"

#include <utility>

namespace tarvik {

// what_ is built from the member because the parameter has been moved from; description_ must stay
// declared before it.
Failure::Failure(std::int32_t number, QString description)
    : number_(number), description_(std::move(description)), what_(description_.toStdString()) {}

}  // namespace tarvik
