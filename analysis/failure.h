#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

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

namespace failure_number {
inline constexpr std::int32_t kOverflow = 6;
inline constexpr std::int32_t kDivisionByZero = 11;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kInvalidOperation = 5;
inline constexpr std::int32_t kFileError = 75;
// Raised by the import when a picked dataset has no spatial extent.
inline constexpr std::int32_t kExceptionOnDataset = static_cast<std::int32_t>(0x80040001u);
}  // namespace failure_number

[[noreturn]] void raiseExceptionOnDataset();

}  // namespace tarvik
