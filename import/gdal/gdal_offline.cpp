#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi_virtual.h>
#include <gdal_priv.h>
#include <ogr_srs_api.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "import/gdal/gdal_guards.h"

namespace tarvik::catalog {
namespace {

// GDAL 3.6's drivers that open nothing but a service or a server, by a
// connection string ("WFS:http://...", "PG:host=...") or a small file that
// names one (a WMTS or WMS service description). A file on disk may name
// them too, as a VRT's source.
constexpr const char* kNetworkDrivers[] = {
    // raster
    "WCS", "WMS", "WMTS", "PLMOSAIC", "EEDAI", "DAAS", "PostGISRaster",
    // vector
    "EEDA", "WFS", "OAPIF", "CSW", "Elasticsearch", "Carto", "AmigoCloud", "PostgreSQL", "MySQL",
    "MSSQLSpatial", "ODBC", "OGR_OGDI", "GPSBabel",
    // both
    "OGCAPI", "PLSCENES", "NGW", "HTTP"};

// The virtual file systems that read the network, GDAL 3.6's and the one
// left out of Debian's build (/vsihdfs/); /vsistdin/ would wait on the
// terminal. Installing a prefix replaces GDAL's handler of that prefix.
constexpr const char* kNetworkPrefixes[] = {"/vsicurl/",
                                            "/vsicurl_streaming/",
                                            "/vsis3/",
                                            "/vsis3_streaming/",
                                            "/vsigs/",
                                            "/vsigs_streaming/",
                                            "/vsiaz/",
                                            "/vsiaz_streaming/",
                                            "/vsiadls/",
                                            "/vsioss/",
                                            "/vsioss_streaming/",
                                            "/vsiswift/",
                                            "/vsiswift_streaming/",
                                            "/vsiwebhdfs/",
                                            "/vsihdfs/"};
constexpr const char* kStandardInputPrefixes[] = {"/vsistdin/", "/vsistdin?"};

constexpr char kNoNetwork[] = "Tarvik reads files on disk only and makes no network connection";

// A virtual file system that holds nothing and says why.
class RefusingFilesystem final : public VSIFilesystemHandler {
  public:
    explicit RefusingFilesystem(const char* reason) : reason_(reason) {}

    VSIVirtualHandle* Open(const char* name, const char*, bool, CSLConstList) override {
        CPLError(CE_Failure, kGuardRefusal, "%s: %s", reason_, name);
        errno = EACCES;
        return nullptr;
    }
    int Stat(const char*, VSIStatBufL*, int) override {
        errno = ENOENT;
        return -1;
    }
    int IsCaseSensitive(const char*) override { return TRUE; }
    bool IsLocal(const char*) override { return false; }
    bool SupportsRead(const char*) override { return false; }
    bool SupportsSequentialWrite(const char*, bool) override { return false; }
    bool SupportsRandomWrite(const char*, bool) override { return false; }

  private:
    const char* reason_;
};

CPLHTTPResult* RefuseFetch(const char* url, CSLConstList, GDALProgressFunc, void*,
                           CPLHTTPFetchWriteFunc, void*, void*) {
    CPLError(CE_Failure, kGuardRefusal, "%s: %s", kNoNetwork, url);
    auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    result->nStatus = -1;
    result->pszErrBuf = CPLStrdup(kNoNetwork);
    return result;
}

void SkipNetworkDrivers() {
    std::string skip = CPLGetConfigOption("GDAL_SKIP", "");
    for (const char* driver : kNetworkDrivers) {
        if (!skip.empty()) skip += ' ';
        skip += driver;
    }
    CPLSetConfigOption("GDAL_SKIP", skip.c_str());
}

// Whether a dataset name is a URL, also inside a driver's subdataset syntax:
// "https://host/x.nc", NETCDF:"http://host/x.nc":v.
bool NamesUrl(const char* name) {
    const char* colon = std::strchr(name, ':');
    if (colon != nullptr && std::strncmp(colon, "://", 3) != 0) {
        name = colon + 1;
        if (*name == '"') ++name;
    }
    const char* scheme = name;
    while (std::isalpha(static_cast<unsigned char>(*scheme))) ++scheme;
    return scheme != name && std::strncmp(scheme, "://", 3) == 0;
}

// netCDF's own library opens a URL it is given (OPeNDAP), with a connection
// of its own that no fetch callback sees.
GDALDataset* (*netcdfOpen)(GDALOpenInfo*) = nullptr;
GDALDataset* OpenNetcdfOffline(GDALOpenInfo* info) {
    if (NamesUrl(info->pszFilename)) {
        CPLError(CE_Failure, kGuardRefusal, "%s: %s", kNoNetwork, info->pszFilename);
        return nullptr;
    }
    return netcdfOpen(info);
}

void Refuse(const char* prefix, const char* reason) {
    // GDAL's file manager owns the handlers it holds and forgets the one a
    // prefix had: kept here for good (never destroyed, so still reachable
    // when the leak check runs at exit), it is not taken for a leak.
    static auto* const replaced = new std::vector<VSIFilesystemHandler*>;
    replaced->push_back(VSIFileManager::GetHandler(prefix));
    VSIFileManager::InstallHandler(prefix, new RefusingFilesystem(reason));
}

}  // namespace

void KeepGdalOffline() {
    SkipNetworkDrivers();
    CPLHTTPSetFetchCallback(&RefuseFetch, nullptr);
    for (const char* prefix : kNetworkPrefixes) Refuse(prefix, kNoNetwork);
    for (const char* prefix : kStandardInputPrefixes)
        Refuse(prefix, "Tarvik never reads standard input");
    OSRSetPROJEnableNetwork(FALSE);
}

void KeepDriversOffline() {
    GDALDriver* netcdf = GetGDALDriverManager()->GetDriverByName("netCDF");
    if (netcdf == nullptr || netcdf->pfnOpen == &OpenNetcdfOffline) return;
    netcdfOpen = netcdf->pfnOpen;
    netcdf->pfnOpen = &OpenNetcdfOffline;
}

}  // namespace tarvik::catalog
