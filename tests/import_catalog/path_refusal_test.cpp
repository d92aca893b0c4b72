// A path through one of GDAL's virtual file systems other than its
// in-memory files is refused: nothing typed into the location field reaches
// the network, standard input, an archive or a slice of a file.

#include <arpa/inet.h>
#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "analysis/failure.h"
#include "analysis/failure_numbers.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using testing::SharedFixtures;

using namespace Qt::StringLiterals;

// A folder name of its own within GDAL's in-memory files, which the whole process shares, so the
// clean-up removes nothing but what this test wrote.
const QString kMemory = QStringLiteral("/vsimem/tarvik-path-refusal-test");

// A local port that listens and never answers; a connection GDAL makes to
// it waits in the queue, where the test sees it.
class SilentServer {
  public:
    // The port is left at 0, so the system picks a free one when binding; getsockname then writes
    // the real address back, and port_ is taken from it in host byte order.
    SilentServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(socket_, 8);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(socket_); }
    // The object owns the descriptor, and a copy would close it a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }
    // A listening socket becomes readable when a connection waits to be accepted. The timeout of 0
    // makes this an immediate look. Nothing accepts connections, so one that arrived is still seen
    // by a later call.
    bool wasCalled() const {
        pollfd waiting{socket_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

  private:
    int socket_ = -1;
    int port_ = 0;
};

// wells.geojson on disk, in memory, and in a tar and a zip archive of each.
struct Sources {
    QTemporaryDir disk;
    QString geojson = SharedFixtures().geojson;
    SilentServer server;

    // Archives are made by writing through /vsizip/, which creates the zip around the file, while
    // the tar comes from the tar program. Its -C option stores wells.geojson without leading
    // folders, as the paths in kCases expect. The tar is then copied into memory byte for byte.
    Sources() {
        const QByteArray bytes = [&] {
            QFile file(geojson);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        Write(kMemory + u"/wells.geojson"_s, bytes);
        Write(u"/vsizip/"_s + disk.path() + u"/wells.zip/wells.geojson"_s, bytes);
        Write(u"/vsizip/"_s + kMemory + u"/wells.zip/wells.geojson"_s, bytes);
        QProcess::execute(u"tar"_s, {u"-cf"_s, disk.path() + u"/wells.tar"_s, u"-C"_s,
                                     SharedFixtures().folder, u"wells.geojson"_s});
        QFile tar(disk.path() + u"/wells.tar"_s);
        if (tar.open(QIODevice::ReadOnly)) Write(kMemory + u"/wells.tar"_s, tar.readAll());
    }
    // In-memory files outlive the objects that wrote them, so they are removed here; the disk
    // folder goes with its QTemporaryDir.
    ~Sources() { VSIRmdirRecursive(QFile::encodeName(kMemory).constData()); }

    static void Write(const QString& path, const QByteArray& bytes) {
        VSILFILE* file = VSIFOpenL(QFile::encodeName(path).constData(), "wb");
        if (file == nullptr) return;
        VSIFWriteL(bytes.constData(), 1, std::size_t(bytes.size()), file);
        VSIFCloseL(file);
    }
};

// path is a function because the temporary folder and the port are known only once Sources exists;
// lambdas without captures convert to it.
struct RefusalCase {
    const char* name;
    QString (*path)(const Sources&);
    bool read;  // read as on disk, or refused
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Readable are the disk file, the memory file and a tar that lies in memory. The same tar on disk
// is refused, and so is a zip in either place.
const RefusalCase kCases[] = {
    {"DiskFile", [](const Sources& s) { return s.geojson; }, true},
    {"MemoryFile", [](const Sources&) { return kMemory + u"/wells.geojson"_s; }, true},
    {"TarInMemory",
     [](const Sources&) { return u"/vsitar/"_s + kMemory + u"/wells.tar/wells.geojson"_s; }, true},
    {"TarOnDisk",
     [](const Sources& s) { return u"/vsitar/"_s + s.disk.path() + u"/wells.tar/wells.geojson"_s; },
     false},
    {"ZipInMemory",
     [](const Sources&) { return u"/vsizip/"_s + kMemory + u"/wells.zip/wells.geojson"_s; }, false},
    {"ZipOnDisk",
     [](const Sources& s) { return u"/vsizip/"_s + s.disk.path() + u"/wells.zip/wells.geojson"_s; },
     false},
    {"SliceOfDiskFile",
     [](const Sources& s) {
         // The slice starts at 0 and has the file's full size, so it would hold the same bytes as
         // the disk file and is still refused.
         return u"/vsisubfile/0_%1,%2"_s.arg(QFile(s.geojson).size()).arg(s.geojson);
     },
     false},
    {"TarOfMemoryFileNamedBySlice",
     [](const Sources&) {
         // The archive lies in memory but is named through /vsisubfile/, so the path nested after
         // /vsitar/ counts too.
         return u"/vsitar//vsisubfile/0_100000,"_s + kMemory + u"/wells.tar/wells.geojson"_s;
     },
     false},
    {"LocalServer",
     [](const Sources& s) {
         return u"/vsicurl/http://127.0.0.1:%1/wells.geojson"_s.arg(s.server.port());
     },
     false},
};

class PathRefusalTest : public ::testing::TestWithParam<RefusalCase> {
  protected:
    // One Sources serves all cases, so the archives are made and the port is opened once. The
    // reset at the end of the suite runs the clean-up before the program exits.
    static void SetUpTestSuite() { sources_ = std::make_unique<Sources>(); }
    static void TearDownTestSuite() { sources_.reset(); }
    static std::unique_ptr<Sources> sources_;
};
std::unique_ptr<Sources> PathRefusalTest::sources_;

TEST_P(PathRefusalTest, ReadsAsOnDiskOrNotAtAll) {
    const RefusalCase& c = GetParam();
    // Should the server be asked, GDAL gives up soon rather than at the timeout.
    const CPLConfigOptionSetter timeout("GDAL_HTTP_TIMEOUT", "1", false);
    const QString path = c.path(*sources_);
    // The disk file gives the extent and kind that the readable cases have to match.
    const std::optional<Extent> onDisk = ReadExtent(sources_->geojson, [](double) { return true; });
    ASSERT_TRUE(onDisk.has_value());
    const QString kindOnDisk = ReadDetails(sources_->geojson).kind;
    // A kind of "File" would mean the dataset was not recognised, and comparing with it would
    // prove little.
    ASSERT_NE(kindOnDisk, u"File"_s);

    // Holds for readable and refused paths alike: refusal shows here as false, not as a Failure.
    EXPECT_FALSE(IsBrowsable(path));
    if (c.read) {
        EXPECT_EQ(Identify(path).kind, PickKind::Dataset);
        EXPECT_EQ(ReadDetails(path).kind, kindOnDisk);
        EXPECT_EQ(ReadExtent(path, [](double) { return true; }), onDisk);
    } else {
        // Every way in is refused the same way, before GDAL sees the path.
        const std::function<void()> reads[] = {
            [&] { Identify(path); },
            [&] { ReadDetails(path); },
            [&] { ReadExtent(path, [](double) { return true; }); },
        };
        // ADD_FAILURE, unlike FAIL, lets the loop go on, so each way in is tried even if an
        // earlier one read the path.
        for (const auto& read : reads) {
            try {
                read();
                ADD_FAILURE() << "read " << path.toStdString();
            } catch (const Failure& f) {
                EXPECT_EQ(f.number(), failure_number::kCannotRead);
                EXPECT_TRUE(f.description().endsWith(u"only files and folders on disk are read"_s))
                    << f.description().toStdString();
            }
        }
    }
    // Checked in each case, not just LocalServer, so a connection made on the way to a refusal is
    // noticed as well.
    EXPECT_FALSE(sources_->server.wasCalled());
}

INSTANTIATE_TEST_SUITE_P(Paths, PathRefusalTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
