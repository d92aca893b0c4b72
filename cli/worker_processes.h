#pragma once

// Work shared out to child processes rather than threads. GDAL's coordinate
// system lookups all go through PROJ's one database connection per process,
// shared by every thread under one mutex, so threads reading datasets wait
// on one another; processes each get their own.

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <optional>

namespace tarvik::cli {

// Runs `work` for every index below `count` in up to `processes` forked
// children, each taking the next index as it becomes free, and hands what
// each index gave to `deliver` on this process, in the order of the indices,
// each as soon as it and every index before it are in. An index whose child
// ended before delivering it (a crash in a library) has nothing. `progress`
// is called on this process now and then with the number delivered. Falls
// back to this process alone when the system refuses a child. Call before
// anything of GDAL or PROJ has opened data: children inherit this process as
// it is.
void RunInProcesses(
    std::size_t count, unsigned processes, const std::function<QByteArray(std::size_t)>& work,
    const std::function<void(std::size_t index, std::optional<QByteArray>)>& deliver,
    const std::function<void(std::size_t delivered)>& progress);

}  // namespace tarvik::cli
