// The catalog's functions on the tables of a real PostGIS server.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <thread>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/postgis/database.h"
#include "import/postgis/postgis_connection.h"
#include "tests/postgis/test_cluster.h"
#include "tests/support/qt_printers.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::StringLiterals;
using testing::Cluster;

// A test that begins with Gis() needs no Cluster() call of its own; one that writes its paths out
// as literals must make that call first. With no item this gives "PG:service=gis", with "survey"
// it gives "PG:service=gis|survey".
QString Gis(const QString& item = {}) {
    Cluster();
    return item.isEmpty() ? u"PG:service=gis"_s : u"PG:service=gis|"_s + item;
}

// The qualified name matters: a plain ServerExtent here would find this function again and recurse
// without end. The SQL is run by the server, so the expected extent does not come from the catalog
// functions under test.
Extent ServerExtent(const QString& connection, const QByteArray& sql) {
    return testing::ServerExtent(connection, sql);
}

// Keeps the order and any duplicates, so comparing the result with a whole list also checks the
// order and that nothing extra is listed.
QStringList Names(const std::vector<Entry>& entries) {
    QStringList names;
    for (const Entry& entry : entries) names << entry.name;
    return names;
}

// Turns the outcome of a read into one text a test can search. The handlers are tried in the order
// written, so PasswordNeeded has to stay first: were it a kind of Failure, the handler below would
// take it and the "[password]" mark would be lost. An exception of another type passes through and
// fails the test.
QString FailureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const PasswordNeeded& needed) {
        return u"[password] "_s + needed.description();
    } catch (const Failure& failure) {
        return failure.description();
    }
    // Stands for a read that returned normally. A test that looks for a piece of a message then
    // fails and prints this text; the offline test compares with it directly, so the two spellings
    // must stay the same.
    return u"no failure"_s;
}

TEST(PostgisListing, ThePlaceTheConnectionAndASchemaList) {
    Cluster();
    const QStringList services = Names(ListContainer(DatabasesPath()));
    EXPECT_TRUE(services.contains(u"gis"_s)) << services.join(u',').toStdString();
    // Listing the place does not depend on the servers: this service is listed although connecting
    // to it fails, as EachNamesTheConnectionTheTableAndTheServersReason shows.
    EXPECT_TRUE(services.contains(u"stopped"_s));

    const std::vector<Entry> schemas = ListContainer(Gis());
    // The whole list is compared, so a further schema shown by the catalog would fail here. The
    // order counts too, as the next checks take survey by its index 1.
    EXPECT_EQ(Names(schemas), (QStringList{u"public"_s, u"survey"_s}));
    EXPECT_EQ(schemas[1].catalogPath, u"PG:service=gis|survey"_s);
    EXPECT_EQ(schemas[1].kind, EntryKind::FeatureDataset);
    EXPECT_EQ(schemas[1].type, ItemType::Schema);

    const std::vector<Entry> tables = ListContainer(Gis(u"survey"_s));
    // Two geometry columns: one item each; the view with a typed column is listed too.
    EXPECT_EQ(Names(tables),
              (QStringList{u"empty"_s, u"failing"_s, u"mixed"_s, u"parcels(centre)"_s,
                           u"parcels(outline)"_s, u"secret"_s, u"visits"_s}));
    // Gives a copy of the entry with that name. The name must be one of those in the list checked
    // above, since the result of find_if is dereferenced directly.
    const auto find = [&](const QString& name) {
        return *std::find_if(tables.begin(), tables.end(),
                             [&](const Entry& entry) { return entry.name == name; });
    };
    EXPECT_EQ(find(u"parcels(outline)"_s).catalogPath, u"PG:service=gis|survey.parcels(outline)"_s);
    // The type belongs to the geometry column, not to the table: the two items of parcels differ,
    // one polygon and one point. The table mixed gets the general feature class instead of a
    // point, line or polygon one.
    EXPECT_EQ(find(u"parcels(outline)"_s).type, ItemType::PolygonFeatureClass);
    EXPECT_EQ(find(u"parcels(centre)"_s).type, ItemType::PointFeatureClass);
    EXPECT_EQ(find(u"mixed"_s).type, ItemType::FeatureClass);
    EXPECT_EQ(find(u"empty"_s).kind, EntryKind::Layer);
    EXPECT_EQ(ListContainer(Gis(u"public"_s))[0].type, ItemType::LineFeatureClass);
}

TEST(PostgisListing, BrowsingAndPickingAreToldByTheTextAlone) {
    // Nothing connects: a stopped server gives the same answers.
    for (const QString& path : {u"PG:service=stopped"_s, u"PG:service=stopped|public"_s})
        EXPECT_TRUE(IsBrowsable(path)) << path.toStdString();
    // How deep the path goes decides: a connection or a schema can be opened further, a table
    // cannot. Picking differs, as both the schema and the table below count as a dataset.
    EXPECT_FALSE(IsBrowsable(u"PG:service=stopped|public.roads"_s));
    EXPECT_EQ(Identify(u"PG:service=stopped|public.roads"_s).kind, PickKind::Dataset);
    EXPECT_EQ(Identify(u"PG:service=stopped|public"_s).kind, PickKind::Dataset);
    EXPECT_EQ(Identify(DatabasesPath()).kind, PickKind::Other);
}

TEST(PostgisDetails, ATableShowsTypeEstimateSystemAndTrueExtent) {
    const Details roads = ReadDetails(Gis(u"public.roads"_s));
    EXPECT_EQ(roads.kind, u"PostGIS table"_s);
    EXPECT_EQ(roads.geometryType, u"Line String"_s);
    EXPECT_EQ(roads.featureCount, 3);
    EXPECT_EQ(roads.coordinateSystemCode, u"EPSG:25832"_s);
    EXPECT_EQ(roads.coordinateSystemUnit, u"metre"_s);
    ASSERT_TRUE(roads.extent);
    EXPECT_EQ(*roads.extent, ServerExtent(Gis(), "SELECT ST_Extent(geom) FROM public.roads"));
    // The server's answer above would follow a change in the test data; these literal corners
    // would not. Exact comparison is possible because .5 and .25 have exact binary forms.
    EXPECT_EQ(*roads.extent, (Extent{499000.5, 5999000.25, 500800, 6001000}));

    const Details outline = ReadDetails(Gis(u"survey.parcels(outline)"_s));
    EXPECT_EQ(outline.geometryType, u"Polygon"_s);
    EXPECT_EQ(*outline.extent, (Extent{0, 0, 150, 130}));
    // A view whose rows fail says why in the pane.
    EXPECT_TRUE(
        FailureOf([] { ReadDetails(Gis(u"survey.failing"_s)); }).contains(u"division by zero"_s));
    EXPECT_EQ(ReadDetails(Gis()).kind, u"PostgreSQL database"_s);
    EXPECT_TRUE(ReadDetails(Gis()).format.contains(u"PostGIS 3"_s));
    EXPECT_EQ(ReadDetails(Gis(u"survey"_s)).kind, u"Schema"_s);
}

TEST(PostgisExtent, ATableASchemaAndAConnection) {
    // The empty second argument is the place of the progress callback with which the timeout test
    // cancels a read. Without a third argument the extent comes in the dataset's own system, here
    // EPSG:25832.
    const std::optional<DatasetExtent> roads = ReadDatasetExtent(Gis(u"public.roads"_s), {});
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->extent, ServerExtent(Gis(), "SELECT ST_Extent(geom) FROM public.roads"));
    EXPECT_EQ(roads->system->authority, u"EPSG:25832"_s);
    EXPECT_TRUE(roads->reprojectedFrom.empty());

    // The schema in the first table's system: the sites are transformed on
    // the server, vertex by vertex, and said to be.
    const std::optional<DatasetExtent> schema = ReadDatasetExtent(Gis(u"public"_s), {});
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->extent,
              ServerExtent(Gis(),
                           "SELECT ST_Extent(g) FROM (SELECT geom FROM public.roads UNION "
                           "ALL SELECT ST_Transform(geom, 25832) FROM public.sites) AS u(g)"));
    // Just the systems that differ from the result's are listed: roads is already in 25832 and
    // adds nothing, sites is in 4326 and gives the one entry.
    ASSERT_EQ(schema->reprojectedFrom.size(), 1u);
    EXPECT_EQ(schema->reprojectedFrom[0].authority, u"EPSG:4326"_s);

    // Planned in the sites' system, the roads are the ones transformed.
    const std::optional<DatasetExtent> sites = ReadDatasetExtent(Gis(u"public.sites"_s), {});
    // The third argument asks for the extent in a given system, here the one read from sites, so
    // the roads go from 25832 to 4326.
    const std::optional<DatasetExtent> inWgs84 =
        ReadDatasetExtent(Gis(u"public.roads"_s), {}, sites->system);
    ASSERT_TRUE(inWgs84);
    EXPECT_EQ(inWgs84->system, sites->system);
    const Extent expected =
        ServerExtent(Gis(), "SELECT ST_Extent(ST_Transform(geom, 4326)) FROM public.roads");
    // These are degrees that went through a transformation, so a tolerance replaces the exact
    // comparison used elsewhere. 1e-9 of a degree of latitude is about 0.1 mm on the ground.
    EXPECT_NEAR(inWgs84->extent.minX, expected.minX, 1e-9);
    EXPECT_NEAR(inWgs84->extent.maxY, expected.maxY, 1e-9);
    EXPECT_EQ(inWgs84->reprojectedFrom[0].authority, u"EPSG:25832"_s);

    // One of two columns, and the table whole as their union.
    EXPECT_EQ(ReadDatasetExtent(Gis(u"survey.parcels(centre)"_s), {})->extent,
              (Extent{5, 10, 120, 110}));
    // The centres' extent, 5 10 to 120 110, lies inside that of the outlines, 0 0 to 150 130, so
    // the union equals the outlines' extent.
    EXPECT_EQ(ReadDatasetExtent(Gis(u"survey.parcels"_s), {})->extent, (Extent{0, 0, 150, 130}));

    // A geography column, by its geometry.
    const std::optional<DatasetExtent> visits = ReadDatasetExtent(Gis(u"survey.visits"_s), {});
    EXPECT_EQ(visits->extent, (Extent{8.5, 53, 11, 55.5}));
    EXPECT_EQ(visits->system->authority, u"EPSG:4326"_s);

    // A whole connection: what the role may read of it.
    EXPECT_EQ(ReadDatasetExtent(u"PG:service=reader"_s, {})->extent, (Extent{0, 0, 150, 130}));
}

// One bad path and the pieces its message must hold. Pieces are used instead of the full message
// so that the wording around them may vary.
struct Fault {
    const char* path;
    std::vector<const char*> said;  // each in the message
};

TEST(PostgisFaults, EachNamesTheConnectionTheTableAndTheServersReason) {
    Cluster();
    // "[password]" in the last case is the mark FailureOf puts before a PasswordNeeded, so that
    // case checks the type of the exception as well as its text.
    const std::vector<Fault> faults = {
        {"PG:service=stopped|public.roads",
         {"Cannot connect to PG:service=stopped|public.roads: ", "No such file or directory"}},
        {"PG:service=refused|public.roads",
         {"Cannot connect to PG:service=refused|public.roads: ", "Connection refused"}},
        {"PG:service=stranger|public.roads",
         {"PG:service=stranger|public.roads",
          "password authentication failed for user \"stranger\""}},
        {"PG:service=plain|public.roads", {"PG:service=plain|public.roads", "has no PostGIS"}},
        {"PG:service=reader|survey.secret",
         {"PG:service=reader|survey.secret", "permission denied for table secret"}},
        {"PG:service=gis|survey.empty", {"PG:service=gis|survey.empty", "has no features"}},
        {"PG:service=gis|survey.failing", {"PG:service=gis|survey.failing", "division by zero"}},
        {"PG:service=gis|survey.mixed",
         {"PG:service=gis|survey.mixed", "more than one coordinate system", "4326 to 25832"}},
        {"PG:service=gis|survey.nothing", {"PG:service=gis|survey.nothing", "does not exist"}},
        {"PG:service=asker|public.roads", {"[password]", "PG:service=asker asks for a password"}},
    };
    for (const Fault& fault : faults) {
        // A read that succeeds gives "no failure", which holds none of the pieces, so a fault that
        // no longer occurs fails here too.
        const QString message =
            FailureOf([&] { ReadDatasetExtent(QString::fromUtf8(fault.path), {}); });
        for (const char* said : fault.said)
            EXPECT_TRUE(message.contains(QString::fromUtf8(said)))
                << fault.path << ": " << message.toStdString();
    }
    // The reader may read what it was granted.
    EXPECT_EQ(ReadDatasetExtent(u"PG:service=reader|survey.parcels(centre)"_s, {})->extent,
              (Extent{5, 10, 120, 110}));
}

TEST(PostgisFaults, ASilentServerIsCutOffByTheConnectTimeout) {
    // Accepts connections in its backlog and never answers them.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind choose a free one. getsockname
    // then reads the chosen port back, and the path below needs it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes the TCP handshake for a listening socket without any accept call. The
    // client therefore connects at once and then waits for a reply, unlike a closed port, which
    // would refuse it.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const QString path =
        u"PG:host=127.0.0.1 port=%1 dbname=gis connect_timeout=2|public.roads"_s.arg(
            ntohs(address.sin_port));
    QElapsedTimer clock;
    clock.start();
    const QString message = FailureOf([&] { ReadDatasetExtent(path, {}); });
    // The path sets connect_timeout=2, so the failure is due after about 2000 ms; the limit leaves
    // as much again for a slow machine.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(message.contains(u"did not answer within 2 seconds"_s)) << message.toStdString();
    // Cancel ends the wait sooner.
    clock.restart();
    // The callback returns false once 300 ms have passed, and that stops the read. A cancelled
    // read gives an empty result and does not throw: a Failure here would end the test.
    EXPECT_FALSE(ReadDatasetExtent(path, [&](double) { return clock.elapsed() < 300; }));
    // Well under the 2 seconds of the timeout, so it must have been the callback that ended the
    // wait.
    EXPECT_LT(clock.elapsed(), 1000);
    ::close(silent);
}

TEST(PostgisCredentials, NoPasswordIsShownAndATypedOneIsKeptInMemory) {
    const struct {
        const char* name;
        const char* typed;
        const char* shown;
    } texts[] = {
        {"conninfo", "PG:dbname=gis password=secret host=db", "PG:dbname=gis host=db"},
        {"quoted with an escaped quote", R"(PG:password='se cr\'et' dbname=gis|public.roads)",
         "PG:dbname=gis|public.roads"},
        {"keyword in capitals, unread by libpq", "PG:dbname=gis PASSWORD = secret",
         "PG:dbname=gis"},
        {"uri user and password", "postgresql://ann:secret@db:5432/gis|public.roads",
         "postgresql://ann@db:5432/gis|public.roads"},
        {"uri parameter first", "postgresql://db/gis?password=secret&sslmode=disable",
         "postgresql://db/gis?sslmode=disable"},
        {"uri parameter last", "postgresql://db/gis?sslmode=disable&password=secret",
         "postgresql://db/gis?sslmode=disable"},
        {"unread after the password", "PG:dbname=gis password=my secret host=db|public.roads",
         "PG:dbname=gis|public.roads"},
        {"escaped blank", R"(PG:dbname=gis password=ab\ cd host=db)", "PG:dbname=gis host=db"},
        {"bar in a quoted password", "PG:dbname=gis password='Pa|ss' host=db|public.roads",
         "PG:dbname=gis host=db|public.roads"},
        {"uri percent-encoded keyword", "postgresql://db/gis?user=sec&pass%77ord=S3cret",
         "postgresql://db/gis?user=sec"},
        {"uri malformed percent token", "postgresql://ann:S3cret%zzPW@db/gis|public.roads",
         "postgresql://ann@db/gis|public.roads"},
        {"uri after PG:", "PG:postgresql://ann:secret@db/gis", "PG:postgresql://ann@db/gis"},
        {"ssl key password", "PG:dbname=gis sslpassword=secret", "PG:dbname=gis"},
        {"bar in another quoted value", "PG:dbname=gis application_name='a|b'|public.roads",
         "PG:dbname=gis application_name='a|b'|public.roads"},
        {"ampersand in the item", "postgresql://db/gis|public.a&b",
         "postgresql://db/gis|public.a&b"},
        {"password in the item", "PG:dbname=gis|public.password=x",
         "PG:dbname=gis|public.password=x"},
        {"a file is no connection", "/data/password=secret.gpkg", "/data/password=secret.gpkg"},
    };
    for (const auto& text : texts)
        EXPECT_EQ(WithoutCredentials(QString::fromUtf8(text.typed)), QString::fromUtf8(text.shown))
            << text.name;
    // The bar inside quotes is the value's: the item follows the other one.
    const DatabasePath quoted =
        SplitDatabasePath(u"PG:dbname=gis password='Pa|ss' host=db|public.roads(geom)"_s);
    // Splitting keeps the password, unlike WithoutCredentials: the connection part is still
    // complete enough to connect with, so it must not be shown as it is.
    EXPECT_EQ(quoted.connection, u"PG:dbname=gis password='Pa|ss' host=db"_s);
    EXPECT_EQ(quoted.tablePath(), u"PG:dbname=gis password='Pa|ss' host=db|public.roads(geom)"_s);

    const testing::TestCluster& cluster = Cluster();
    const QString typed =
        u"PG:host=127.0.0.1 port=%1 dbname=gis user=asker password=asked|public.roads"_s.arg(
            cluster.port);
    // Import and Add show and keep the text without it, whoever typed it.
    EXPECT_EQ(Identify(typed).catalogText,
              u"PG:host=127.0.0.1 port=%1 dbname=gis user=asker|public.roads"_s.arg(cluster.port));
    // Has to run before the read: the text it returns no longer holds the password, yet the read
    // below succeeds with it, so the password must have been kept aside for this connection.
    const QString accepted = AcceptTypedPath(typed);
    EXPECT_FALSE(accepted.contains(u"asked"_s)) << accepted.toStdString();
    const std::optional<DatasetExtent> read = ReadDatasetExtent(accepted, {});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->extent, (Extent{499000.5, 5999000.25, 500800, 6001000}));

    // libpq's complaint about a text it cannot read does not quote the password back.
    const QString unreadable = FailureOf(
        [] { ReadDatasetExtent(u"PG:dbname=gis password=my secret|public.roads"_s, {}); });
    // The connection is named in its stripped form, cut from the password up to the bar as in the
    // table above, and the item is kept.
    EXPECT_TRUE(unreadable.startsWith(u"Cannot connect to PG:dbname=gis|public.roads: "_s))
        << unreadable.toStdString();
    EXPECT_FALSE(unreadable.contains(u"secret"_s)) << unreadable.toStdString();

    // A wrong password is refused, named without it, and forgotten.
    const QString wrong = AcceptTypedPath(
        u"PG:host=127.0.0.1 port=%1 dbname=gis user=stranger password=guess|public.roads"_s.arg(
            cluster.port));
    const QString message = FailureOf([&] { ReadDatasetExtent(wrong, {}); });
    // This reason comes from the server's login check, so the typed password did get used although
    // the path passed to the read lacks it.
    EXPECT_TRUE(message.contains(u"password authentication failed"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"guess"_s));
}

// The sessions the server has counted in a database: one more after each
// connection ends, whoever made it.
long long Sessions(const QString& database) {
    // Connects through the gis service, so that asking for the count of another database does not
    // raise that count. Each call opens a connection of its own and closes it on return.
    const auto server = PgConnection::Open(u"PG:service=gis application_name=counter"_s, {});
    const std::vector<Row> rows = server->query(
        "SELECT sessions FROM pg_stat_database WHERE datname = $1", {database}, u"count"_s);
    // at() throws when no database has the given name, so a misspelt name stops the test instead
    // of reading as a count.
    return rows.at(0).at(0)->toLongLong();
}

// Waits for the count of "untouched", asking about every 50 ms for up to 3 seconds, because the
// server may publish a session's end a little late. The last query after the loop decides, so a
// count that arrives at the deadline is still seen. A false answer costs the full wait.
bool SessionsReach(long long count) {
    QElapsedTimer waited;
    waited.start();
    while (Sessions(u"untouched"_s) < count && waited.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Sessions(u"untouched"_s) >= count;
}

// Only a connection the user typed or picked reaches the server: a file on
// disk that names one never does, with the server up and listening.
TEST(PostgisOffline, AFileThatNamesTheDatabaseNeverConnects) {
    const testing::TestCluster& cluster = Cluster();
    // The baseline must be taken before the deliberate connection below: that one raises the count
    // to before + 1, and one made through a file would raise it to before + 2.
    const long long before = Sessions(u"untouched"_s);
    // The count moves when a session ends: ours shows that it does.
    ASSERT_THROW(ReadDatasetExtent(u"PG:service=untouched|public.x"_s, {}), Failure);
    ASSERT_TRUE(SessionsReach(before + 1));

    QTemporaryDir folder;
    // Three ways to name the same database: by service, by keywords and by URI. In the second the
    // host is the cluster's folder, and libpq takes a host that is an absolute path as the
    // directory of a Unix socket; the third goes over TCP.
    const QString sources[] = {
        u"PG:service=untouched"_s,
        u"PG:host=%1 port=%2 dbname=untouched user=postgres"_s.arg(cluster.folder)
            .arg(cluster.port),
        u"postgresql://postgres@127.0.0.1:%1/untouched"_s.arg(cluster.port)};
    int made = 0;
    for (const QString& source : sources) {
        // The same content under two extensions, so that the result does not rest on the name
        // ending in .vrt. The counter keeps the six files apart, from 1-layer.vrt to 6-layer.xml.
        for (const char* name : {"layer.vrt", "layer.xml"}) {
            const QString path = folder.filePath(u"%1-%2"_s.arg(++made).arg(QLatin1String(name)));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The source goes into the XML unescaped, which works as long as none of the sources
            // holds an ampersand or an angle bracket.
            file.write(
                u"<OGRVRTDataSource><OGRVRTLayer name=\"x\"><SrcDataSource>%1"
                u"</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>"_s.arg(source)
                    .toUtf8());
            // Closing writes out what QFile still buffers. Without it the reads below could meet
            // an empty file, fail for that reason and prove nothing about connecting.
            file.close();
            EXPECT_NE(FailureOf([&] { ReadDatasetExtent(path, {}); }), u"no failure"_s) << name;
            // FailureOf serves here to swallow a Failure; its text is ignored, since for these two
            // calls it matters just whether they connect.
            FailureOf([&] { ReadDetails(path); });
            FailureOf([&] { Identify(path); });
        }
    }
    // One check covers all six files, as a single session from any of them would reach before + 2.
    // Passing takes the whole 3 seconds, which gives a late count time to appear.
    EXPECT_FALSE(SessionsReach(before + 2)) << "a file made the program connect";
}

}  // namespace
}  // namespace tarvik::catalog
