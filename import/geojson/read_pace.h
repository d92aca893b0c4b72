#pragma once

#include <cstddef>
#include <functional>

namespace tarvik {

// Told the offset a read has reached, about every kPaceBytes inside one long
// value, so that progress moves and Cancel is heard within a geometry of
// any size; it cancels by throwing.
using ReadPace = std::function<void(std::size_t offset)>;
constexpr std::size_t kPaceBytes = std::size_t{1} << 20;

}  // namespace tarvik
