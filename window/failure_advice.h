#pragma once

#include <QString>

namespace tarvik {

class Failure;

// What a failure that ends a click tells the user: its description as it
// stands, then, where the description alone leaves them guessing, what it
// means for the data and what to do.
QString FailureMessage(const Failure& failure);

}  // namespace tarvik
