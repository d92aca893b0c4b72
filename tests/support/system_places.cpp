/*
 * Writes small datasets that carry a given PROJ string as their coordinate system, and an NTv2
 * grid for testing datum shifts. The raster cases start from one plain GeoTIFF without a system
 * and add it in a text file beside it; the vector cases are text alone. All cover the same extent,
 * so a test can compare places by the system's effect. Failures go to FailFixture.
 */
#include "tests/support/system_places.h"

#include <gdal_priv.h>

#include <QDir>
#include <QFile>

#include "tests/support/fixture_writing.h"

namespace tarvik::testing {
namespace {

using namespace Qt::StringLiterals;

void WriteText(const QString& path, const QString& text) {
    // Opening for writing only truncates an older file, and the destructor closes it, so the text
    // is on disk when the caller goes on to the next file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        FailFixture("write " + LocalPath(path));
}

GDALDriver* Driver(const char* name) {
    // Registering again is harmless, so each lookup does it and no caller has to set GDAL up
    // first.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name);
    if (driver == nullptr) FailFixture(std::string("no driver ") + name);
    return driver;
}

// A 2 by 2 raster of cells of 1 from (1, 4), in no system of its own.
void WritePlainRaster(const QString& path) {
    GDALDatasetUniquePtr raster(
        Driver("GTiff")->Create(LocalPath(path).c_str(), 2, 2, 1, GDT_Byte, nullptr));
    if (!raster) FailFixture("create " + LocalPath(path));
    // Origin X 1, cell width 1, origin Y 4, cell height -1: two cells each way reach X 1 + 2 = 3
    // and Y 4 - 2 = 2. The file is complete once `raster` closes it on return.
    double transform[6] = {1, 1, 0, 4, 0, -1};
    raster->SetGeoTransform(transform);
}

}  // namespace

QString WriteDatasetInSystem(SystemPlace place, const QString& folder, const QString& projString) {
    const QDir dir(folder);
    switch (place) {
        case SystemPlace::RasterAuxXml: {
            const QString path = dir.filePath(u"aux_xml.tif"_s);
            WritePlainRaster(path);
            // GDAL finds this sidecar by the raster's full name plus the suffix, here
            // aux_xml.tif.aux.xml.
            WriteText(path + u".aux.xml"_s,
                      u"<PAMDataset><SRS>%1</SRS></PAMDataset>\n"_s.arg(projString));
            return path;
        }
        case SystemPlace::VrtSrs: {
            // The VRT names its source relative to itself, so both files must stay in the same
            // folder.
            WritePlainRaster(dir.filePath(u"vrt_source.tif"_s));
            const QString path = dir.filePath(u"srs.vrt"_s);
            WriteText(path,
                      uR"(<VRTDataset rasterXSize="2" rasterYSize="2">
  <SRS>%1</SRS><GeoTransform>1,1,0,4,0,-1</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1"><SimpleSource>
    <SourceFilename relativeToVRT="1">vrt_source.tif</SourceFilename><SourceBand>1</SourceBand>
  </SimpleSource></VRTRasterBand>
</VRTDataset>
)"_s.arg(projString));
            return path;
        }
        case SystemPlace::GmlSrsName: {
            const QString path = dir.filePath(u"srs_name.gml"_s);
            QString members;
            // Two opposite corners are enough: (1,2) and (3,4) span X 1..3, Y 2..4. Each geometry
            // carries its own srsName.
            for (const char* point : {"1,2", "3,4"}) {
                members +=
                    uR"(<gml:featureMember><ogr:point><ogr:geometryProperty>
<gml:Point srsName="%1"><gml:coordinates>%2</gml:coordinates></gml:Point>
</ogr:geometryProperty></ogr:point></gml:featureMember>
)"_s.arg(projString, QLatin1StringView(point));
            }
            WriteText(path,
                      uR"(<?xml version="1.0" encoding="utf-8"?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
%1</ogr:FeatureCollection>
)"_s.arg(members));
            return path;
        }
        case SystemPlace::CsvPrj: {
            const QString path = dir.filePath(u"prj.csv"_s);
            WriteText(path, u"x,y\n1,2\n3,4\n"_s);
            // The .prj has to share the CSV's base name and folder to be matched with it.
            WriteText(dir.filePath(u"prj.prj"_s), projString + u'\n');
            return path;
        }
        case SystemPlace::GeoJsonCrsName: {
            const QString path = dir.filePath(u"crs_name.geojson"_s);
            WriteText(path,
                      uR"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"%1"}},
"features":[{"type":"Feature","properties":{},"geometry":{"type":"MultiPoint","coordinates":[[1,2],[3,4]]}}]}
)"_s.arg(projString));
            return path;
        }
    }
    // Every listed place returns above, so only a value outside the enumeration gets here.
    FailFixture("no such place");
}

void WriteLatitudeShiftGrid(const QString& path, double latitudeShift) {
    // NTv2 keeps four bands: the latitude and longitude shifts in arc
    // seconds, and their accuracies.
    GDALDatasetUniquePtr grid(Driver("MEM")->Create("", 3, 3, 4, GDT_Float32, nullptr));
    if (!grid) FailFixture("grid in memory");
    double transform[6] = {-10, 10, 0, 10, 0, -10};
    grid->SetGeoTransform(transform);
    // Degrees become arc seconds: a shift of 0.5 is stored as 1800. The other bands are zero, so
    // longitudes stay as they are.
    grid->GetRasterBand(1)->Fill(latitudeShift * 3600);
    for (int band = 2; band <= 4; ++band) grid->GetRasterBand(band)->Fill(0);
    // The grid is built in memory first because CreateCopy needs a finished source. The copy is
    // closed, and so fully written, when `written` goes out of scope.
    const GDALDatasetUniquePtr written(Driver("NTv2")->CreateCopy(
        LocalPath(path).c_str(), grid.get(), FALSE, nullptr, nullptr, nullptr));
    if (!written) FailFixture("grid " + LocalPath(path));
}

}  // namespace tarvik::testing
