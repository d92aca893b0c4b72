#pragma once

// What GDAL may reach from a file on disk: files and folders, nothing else.
// A file names other files (a VRT its sources, a GML its schema, a GeoJSON
// its coordinate system), and a driver then opens them on its own, where
// no check of the picked path sees it. So the refusals sit inside GDAL,
// installed once before its drivers are registered (EnsureGdalDrivers),
// and cover every read of the process: the details pane as much as the
// extent read.

#include <cpl_error.h>
#include <proj.h>

#include <QString>
#include <cstddef>

namespace tarvik::catalog {

// The number of the GDAL errors these guards raise. A driver goes on to
// complain about what it could not open; the user is told the refusal.
inline constexpr CPLErrorNum kGuardRefusal = 1000;

// No file makes GDAL connect out: every HTTP fetch fails at once, the
// network virtual file systems (/vsicurl/, /vsis3/, ...) and standard input
// refuse every path, PROJ's network is off, and the drivers whose only job
// is a network service or a database server are not registered. The one
// connection Tarvik may make, to a database the user opens, is not built
// yet, so PostgreSQL's driver is not registered either.
void KeepGdalOffline();

// How many times GDAL opened a plain file whose name ends in `suffix`
// (".prj") on this thread, and PROJ its database (proj.db): for tests that
// check what a piece of work reads once.
std::size_t DiskOpensOnThread(const char* suffix);
std::size_t ProjDatabaseOpensOnThread();

// After the drivers are registered: the drivers whose own libraries open
// URLs (netCDF) refuse names that are URLs.
void KeepDriversOffline();

// GDAL opens no FIFO, socket or device on disk, whichever file names it:
// opening one could block for good.
void GuardDiskOpens();

// PROJ opens, of the files a coordinate system names (a grid, an init
// file), only regular files in its own grid folders; a FIFO, a device or a
// file elsewhere is refused before it is opened, on every PROJ context of
// the process.
void GuardProjFiles();
// How many files the guard refused to PROJ on this thread, and why it
// refused the last: "the coordinate system names a file that PROJ may not
// open: /tmp/x is a named pipe (FIFO), ...".
unsigned ProjFileRefusalCount();
QString LastProjFileRefusal();
// Gives `context` (null: PROJ's default) the guarded file access.
void GuardProjContext(PJ_CONTEXT* context);

}  // namespace tarvik::catalog
