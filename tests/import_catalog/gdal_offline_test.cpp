// No file on disk makes the catalog connect out, whatever it names: each
// fixture names a local listener that counts connections, and is read as
// the details pane and the extent read read it.

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <optional>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/gdal_open.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/support/counting_listener.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// Kept below the three-second HTTP timeouts set in the test, so a read that waits for a timeout is
// also too slow to pass.
constexpr auto kPrompt = std::chrono::seconds(1);
// Looked for inside the failure's description, so the wording around it is free to vary.
constexpr char kRefusal[] = "makes no network connection";

// A file that names the listener, and how its extent read should end. refusalNamed is set only in
// rows where the read fails.
struct OfflineCase {
    const char* name;
    const char* file;
    const char* text;   // %1 is the listener's port
    bool extentRead;    // the data is read; else the read fails
    bool refusalNamed;  // the failure says that no connection is made
};

void PrintTo(const OfflineCase& c, std::ostream* out) { *out << c.name; }

// Each text goes through QString::arg, so the port's marker must be its only percent sign followed
// by a digit. Both readable rows hold the single point (1.5, 2.5) and name the listener only for a
// coordinate system or a schema, so their data can be read without it.
const OfflineCase kCases[] = {
    {"GeojsonCrsLink", "link.geojson",
     R"({"type":"FeatureCollection","crs":{"type":"link","properties":)"
     R"({"href":"http://127.0.0.1:%1/crs.wkt","type":"ogcwkt"}},"features":[{"type":"Feature",)"
     R"("properties":{},"geometry":{"type":"Point","coordinates":[1.5,2.5]}}]})",
     true, false},
    {"WarpedVrtOverVsicurl", "warped.vrt",
     R"(<VRTDataset rasterXSize="10" rasterYSize="10" subClass="VRTWarpedDataset">
  <SRS>EPSG:4326</SRS><GeoTransform>0,1,0,10,0,-1</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1" subClass="VRTWarpedRasterBand"/>
  <GDALWarpOptions><WorkingDataType>Byte</WorkingDataType>
    <SourceDataset relativeToVRT="0">/vsicurl/http://127.0.0.1:%1/source.tif</SourceDataset>
  </GDALWarpOptions></VRTDataset>)",
     false, true},
    {"GmlWithRemoteSchema", "wfs.gml",
     R"(<?xml version="1.0" encoding="utf-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml"
 xmlns:ns="http://example.com/ns" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
 xsi:schemaLocation="http://example.com/ns http://127.0.0.1:%1/wfs?service=WFS&amp;request=DescribeFeatureType&amp;typename=ns:wells">
<gml:featureMember><ns:wells><ns:geometryProperty><gml:Point><gml:coordinates>1.5,2.5</gml:coordinates>
</gml:Point></ns:geometryProperty></ns:wells></gml:featureMember></wfs:FeatureCollection>)",
     true, false},
    {"WmtsServiceFile", "service.xml",
     R"(<GDAL_WMTS><GetCapabilitiesUrl>http://127.0.0.1:%1/wmts</GetCapabilitiesUrl></GDAL_WMTS>)",
     false, false},
    // Named .vrt, it is taken for a raster VRT; under another name, every
    // driver is asked.
    {"OgrVrtOverVsicurl", "layer.vrt",
     R"(<OGRVRTDataSource><OGRVRTLayer name="wells">
<SrcDataSource>/vsicurl/http://127.0.0.1:%1/wells.geojson</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>)",
     false, false},
    {"OgrVrtOverVsicurlUnderAnotherName", "layer.xml",
     R"(<OGRVRTDataSource><OGRVRTLayer name="wells">
<SrcDataSource>/vsicurl/http://127.0.0.1:%1/wells.geojson</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>)",
     false, true},
    {"OgrVrtOverPostgresql", "database.xml",
     R"(<OGRVRTDataSource><OGRVRTLayer name="wells">
<SrcDataSource>PG:host=127.0.0.1 port=%1 dbname=x connect_timeout=2</SrcDataSource>
</OGRVRTLayer></OGRVRTDataSource>)",
     false, false},
    {"WarpedVrtOverPlainUrl", "url.vrt",
     R"(<VRTDataset rasterXSize="10" rasterYSize="10" subClass="VRTWarpedDataset">
  <SRS>EPSG:4326</SRS><GeoTransform>0,1,0,10,0,-1</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1" subClass="VRTWarpedRasterBand"/>
  <GDALWarpOptions><WorkingDataType>Byte</WorkingDataType>
    <SourceDataset relativeToVRT="0">http://127.0.0.1:%1/x.tif</SourceDataset>
  </GDALWarpOptions></VRTDataset>)",
     false, false},
    // netCDF's library reads OPeNDAP URLs with connections of its own.
    {"WarpedVrtOverNetcdfUrl", "netcdf.vrt",
     R"(<VRTDataset rasterXSize="10" rasterYSize="10" subClass="VRTWarpedDataset">
  <SRS>EPSG:4326</SRS><GeoTransform>0,1,0,10,0,-1</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1" subClass="VRTWarpedRasterBand"/>
  <GDALWarpOptions><WorkingDataType>Byte</WorkingDataType>
    <SourceDataset relativeToVRT="0">NETCDF:"http://127.0.0.1:%1/x.nc":v</SourceDataset>
  </GDALWarpOptions></VRTDataset>)",
     false, true},
};

// What one timed read left behind. A read that throws a Failure leaves extent empty and failure
// filled; the details read never sets extent.
struct Outcome {
    std::optional<DatasetExtent> extent;
    QString failure;
    Clock::duration took;
};

// Hands the reader the outcome to fill, so one helper serves both a read whose result is kept and
// one whose result is dropped. Exceptions other than Failure pass through and fail the test.
template <typename Read>
Outcome Timed(Read read) {
    Outcome outcome;
    // The steady clock is not moved by changes of the system time.
    const Clock::time_point start = Clock::now();
    try {
        read(outcome);
    } catch (const Failure& failure) {
        outcome.failure = failure.description();
    }
    // Set after the catch, so a read that fails is timed as well as one that succeeds.
    outcome.took = Clock::now() - start;
    return outcome;
}

class OfflineTest : public ::testing::TestWithParam<OfflineCase> {};

// Writes the row's file with the listener's port in it, reads it both ways, then checks the
// connection count, the time taken and the result.
TEST_P(OfflineTest, ReadingConnectsNowhereAndAnswersAtOnce) {
    const OfflineCase& c = GetParam();
    // Bounds a read that does connect: the test then fails, it does not hang.
    const CPLConfigOptionSetter timeout("GDAL_HTTP_TIMEOUT", "3", false);
    // The false makes the setting replace one that already exists. The old value comes back when
    // the setter goes out of scope.
    const CPLConfigOptionSetter connectTimeout("GDAL_HTTP_CONNECTTIMEOUT", "3", false);
    // Has to exist before the file is written, because the text needs its port.
    testing::CountingListener listener;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QString::fromLatin1(c.file));
    {
        // The enclosing block closes the file, so its content is flushed to disk before GDAL opens
        // it by name.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(c.text).arg(listener.port()).toUtf8());
    }

    // The details read may succeed or fail; only its time and its connections are judged.
    const Outcome details = Timed([&](Outcome&) { ReadDetails(path); });
    const Outcome extent = Timed([&](Outcome& outcome) {
        // The callback returns true so that the read is never cancelled, which could be mistaken
        // for a refusal.
        outcome.extent = ReadDatasetExtent(path, [](double) { return true; });
    });

    // Checked after both reads, so a connection made by either one counts.
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_LT(details.took, kPrompt) << details.failure.toStdString();
    EXPECT_LT(extent.took, kPrompt) << extent.failure.toStdString();
    if (c.extentRead) {
        ASSERT_TRUE(extent.extent.has_value()) << extent.failure.toStdString();
        // The extent of a single point has equal minimum and maximum, so it is (1.5, 2.5) twice.
        EXPECT_EQ(extent.extent->extent, (Extent{1.5, 2.5, 1.5, 2.5}));
    } else {
        EXPECT_FALSE(extent.extent.has_value());
        // A read that returned without an extent but threw nothing would leave this text empty and
        // fail here.
        EXPECT_FALSE(extent.failure.isEmpty());
    }
    if (c.refusalNamed) {
        EXPECT_TRUE(extent.failure.contains(QLatin1StringView(kRefusal)))
            << extent.failure.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OfflineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every network file system, each pointed at the listener as its settings
// allow, refuses at once; so does standard input, which would wait on the
// terminal.
struct NetworkPath {
    const char* name;
    const char* path;  // %1 is the port
    // Null where the path itself carries the listener's address; otherwise the setting that leads
    // the file system to it.
    const char* option;
    const char* value;
};

// The marker may stand in the path or in the value, and is filled in both. Standard input has
// neither, as there is no address to give it.
const NetworkPath kNetworkPaths[] = {
    {"Curl", "/vsicurl/http://127.0.0.1:%1/x.tif", nullptr, nullptr},
    {"CurlStreaming", "/vsicurl_streaming/http://127.0.0.1:%1/x.tif", nullptr, nullptr},
    {"S3", "/vsis3/bucket/x.tif", "AWS_S3_ENDPOINT", "127.0.0.1:%1"},
    {"S3Streaming", "/vsis3_streaming/bucket/x.tif", "AWS_S3_ENDPOINT", "127.0.0.1:%1"},
    {"GoogleCloud", "/vsigs/bucket/x.tif", "CPL_GS_ENDPOINT", "http://127.0.0.1:%1/"},
    {"Oss", "/vsioss/bucket/x.tif", "OSS_ENDPOINT", "127.0.0.1:%1"},
    {"Swift", "/vsiswift/bucket/x.tif", "SWIFT_STORAGE_URL", "http://127.0.0.1:%1/v1"},
    {"WebHdfs", "/vsiwebhdfs/http://127.0.0.1:%1/webhdfs/v1/x.tif", nullptr, nullptr},
    {"Azure", "/vsiaz/container/x.tif", "AZURE_STORAGE_CONNECTION_STRING",
     "DefaultEndpointsProtocol=http;AccountName=a;AccountKey=YQ==;"
     "BlobEndpoint=http://127.0.0.1:%1/a"},
    {"AzureDataLake", "/vsiadls/container/x.tif", "AZURE_STORAGE_CONNECTION_STRING",
     "DefaultEndpointsProtocol=http;AccountName=a;AccountKey=YQ==;"
     "BlobEndpoint=http://127.0.0.1:%1/a"},
    {"StandardInput", "/vsistdin/", nullptr, nullptr},
};

// Calls GDAL's file functions directly, without a dataset or driver in between, so each file
// system is tested by itself.
TEST(OfflineFileSystems, RefuseEveryPath) {
    // Comes first because nothing else in this test goes through the catalog, which would
    // otherwise do the setup.
    EnsureGdalDrivers();
    const CPLConfigOptionSetter timeout("GDAL_HTTP_TIMEOUT", "3", false);
    // These settings clear the way to the listener: unsigned requests, plain HTTP and a ready
    // token. Without them a file system could give up over credentials before it tried to connect,
    // and the count of zero would prove little.
    const CPLConfigOptionSetter noSigning("AWS_NO_SIGN_REQUEST", "YES", false);
    const CPLConfigOptionSetter plainHttp("AWS_HTTPS", "NO", false);
    const CPLConfigOptionSetter swiftToken("SWIFT_AUTH_TOKEN", "token", false);
    testing::CountingListener listener;
    // The refusals are expected, so their error messages are kept off the terminal until the end
    // of the test.
    const CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    for (const NetworkPath& n : kNetworkPaths) {
        // Adds the row's name to a failure message, since all rows share the same lines.
        SCOPED_TRACE(n.name);
        const QByteArray port = QByteArray::number(listener.port());
        const QByteArray path = QByteArray(n.path).replace("%1", port);
        const QByteArray value = QByteArray(n.value ? n.value : "").replace("%1", port);
        // A setter needs a key, so rows without an option set an otherwise meaningless one. It is
        // built anew in each pass and undone at its end, so one row's endpoint does not reach the
        // next.
        const CPLConfigOptionSetter endpoint(n.option ? n.option : "TARVIK_UNUSED",
                                             value.constData(), false);
        VSIStatBufL status{};
        // VSIStatL returns 0 on success, so any other value means the path was refused. Asking for
        // the status and opening are tried separately, as each could connect by itself.
        EXPECT_NE(VSIStatL(path.constData(), &status), 0);
        VSILFILE* file = VSIFOpenL(path.constData(), "rb");
        EXPECT_EQ(file, nullptr);
        // Reached with an open file only when the expectation above has failed; the loop then goes
        // on without leaking the handle.
        if (file != nullptr) VSIFCloseL(file);
    }
    // The sum over all rows: a failure here shows that some path connected, but not which.
    EXPECT_EQ(listener.connections(), 0);
}

}  // namespace
}  // namespace tarvik::catalog
