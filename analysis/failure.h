#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

#include "analysis/failure_numbers.h"

namespace tarvik {

// The one error type of the program. A failure ends the running procedure
// and travels unchanged up to the click handler, which shows its description.
class Failure : public std::exception {
  public:
    Failure(std::int32_t number, QString source, QString description);

    std::int32_t number() const { return number_; }
    const QString& source() const { return source_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    std::int32_t number_;
    QString source_;
    QString description_;
    std::string what_;
};

[[noreturn]] void raiseExceptionOnDataset();

}  // namespace tarvik
