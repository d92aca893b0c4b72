#pragma once

#include <QByteArray>
#include <QString>

namespace tarvik::catalog {

// Raises a Failure unless `source` is a regular file or a folder that this
// process may read: "There is nothing at <source>" when it is gone, "Cannot
// read <source>: <the system's reason>" when it may not be read, and
// "<source> is not a file or folder that holds data" for a FIFO, socket or
// device, which opening could block on for good or disturb. Opens nothing
// but a regular file or folder, and that without blocking.
//
// A driver opens more than the path it is given: the sidecars of a file
// (roads.shx, roads.DBF, roads.prj, scan.tif.aux.xml, scan.ovr, scan_rpc.txt:
// the same stem followed by a dot or an underscore, in any case, as GDAL
// probes) and the files inside a folder it reads as one dataset (a file
// geodatabase). One of those that is not a file or folder is refused too:
// "Cannot read <source>: <sidecar> is a named pipe (FIFO), not a file, ...".
// A layer file is read by Tarvik itself, never by a driver: its companions
// are nobody's to open. Within a SourcesOpenedOnce (sources_opened_once.h)
// a source that passed is not checked again; GDAL's own guard still refuses
// what is no file when a driver opens it (gdal_guards.h).
enum class Companions { Checked, NotOpened };
void RequireReadableSource(const QString& source, Companions companions = Companions::Checked);

}  // namespace tarvik::catalog
