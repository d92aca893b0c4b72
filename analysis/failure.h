#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

#include "analysis/failure_numbers.h"

namespace tarvik {

// The one error type of the program. A failure ends the running procedure
// and travels unchanged up to the click handler, which shows its
// description; the number (failure_numbers.h) is what a caller that catches
// one kind of failure tells it by.
class Failure : public std::exception {
  public:
    Failure(std::int32_t number, QString description);

    std::int32_t number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    std::int32_t number_;
    QString description_;
    std::string what_;
};

}  // namespace tarvik
