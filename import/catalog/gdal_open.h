#pragma once

#include <gdal_priv.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>

#include "import/gdal/gdal_error_capture.h"

namespace tarvik::catalog {

// The path as GDAL wants it: the exact bytes of the file system name (see
// file_name_bytes.h).
QByteArray GdalPath(const QString& path);

// The short name of the driver that opened `dataset` ("GPKG"), or empty.
std::string DriverName(GDALDataset& dataset);

// Whether the catalog hands `path` to GDAL. A name beginning "/vsi" is read
// through one of GDAL's virtual file systems: the network (/vsicurl/,
// /vsis3/), standard input, archives and slices of other files. A typed path
// must reach only the disk; GDAL's in-memory files, which only this process
// makes (tests, fuzzers), may be read whole or as a tar archive:
//   "/data/city.gpkg"                     yes
//   "/vsimem/x.geojson"                   yes
//   "/vsitar//vsimem/x.tar/roads.shp"     yes
//   "/vsicurl/https://host/x.gpkg"        no
//   "/vsitar//data/x.tar/roads.shp"       no
//   "/vsizip//vsimem/x.zip/roads.shp"     no
bool MayOpenPath(const QString& path);

// What a path names, asked of GDAL's virtual file system, so that /vsimem/
// and /vsitar/ paths answer as files on disk do. A path the catalog may not
// open is Missing.
enum class PathKind { Missing, File, Folder, Other };
PathKind KindOfPath(const QString& path);

// Registers GDAL's drivers, once per process, after the guards of
// gdal_guards.h: from then on no file makes GDAL connect out or open a FIFO.
void EnsureGdalDrivers();

// Whether a GDAL driver recognises the file or folder as data, by its header
// at most. Like OpenSource, first raises what RequireReadableSource raises:
// GDAL is never handed a FIFO or a device.
bool GdalRecognizes(const QString& source);

// How many times GDAL was asked to open a dataset on this thread: for tests
// that check a piece of work opens each source once.
std::size_t GdalOpensOnThread();

// Opens `source` read-only; `kinds` is GDAL_OF_VECTOR and/or GDAL_OF_RASTER.
// Raises "Cannot read" with GDAL's message when it cannot be opened.
GDALDatasetUniquePtr OpenSource(const QString& source, unsigned int kinds,
                                GdalErrorCapture& capture);

// The same, or the dataset already opened on `source` for these kinds in the
// SourcesOpenedOnce of this thread (sources_opened_once.h).
std::shared_ptr<GDALDataset> OpenSharedSource(const QString& source, unsigned int kinds,
                                              GdalErrorCapture& capture);

}  // namespace tarvik::catalog
