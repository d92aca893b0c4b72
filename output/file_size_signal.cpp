/*
 * Sets SIGXFSZ to ignored for the whole process, every thread included.
 */
#include "output/file_size_signal.h"

#include <csignal>

namespace tarvik {

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tarvik
