// Whatever text passes the numeric test must convert to a finite double,
// whatever fails must raise the conversion error, and every number written
// must read back to 15 significant digits.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/failure.h"
#include "analysis/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!IsNumericText(text)) {
        try {
            TextToNumber(text);
        } catch (const Failure&) {
            return 0;
        }
        std::abort();  // a rejected text converted
    }
    const double value = TextToNumber(text);
    if (!std::isfinite(value)) std::abort();
    const QString written = NumberToText(value);
    if (!IsNumericText(written)) std::abort();
    const double back = TextToNumber(written);
    if (std::fabs(back - value) > std::fabs(value) * 1e-14) std::abort();
    return 0;
}
