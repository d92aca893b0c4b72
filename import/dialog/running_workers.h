#pragma once

// The module's workers still running. A read blocked in GDAL (a file on a
// share that stopped answering) may never end; the program then ends without
// waiting for it (ImportModule::workersRunning).

namespace tarvik::import {

// Counts one worker for as long as it lives: made before the work is handed
// to its thread, destroyed on that thread once the work is done.
class RunningWorker {
  public:
    RunningWorker();
    ~RunningWorker();
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;
};

bool AnyWorkerRunning();

}  // namespace tarvik::import
