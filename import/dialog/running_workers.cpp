/*
 * Counts the live RunningWorker objects in one atomic, so that several threads can create, destroy
 * and query at once.
 */
#include "import/dialog/running_workers.h"

#include <atomic>

namespace tarvik::import {
namespace {
std::atomic<int> running{0};
}

RunningWorker::RunningWorker() { ++running; }

RunningWorker::~RunningWorker() { --running; }

bool AnyWorkerRunning() { return running.load() > 0; }

}  // namespace tarvik::import
