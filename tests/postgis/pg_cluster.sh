#!/usr/bin/env bash
# The throwaway PostgreSQL cluster of the database tests, never a server of
# the machine: "start STATE" makes one in a new folder under /tmp, on a Unix
# socket there and a free port of 127.0.0.1, loads the fixtures and writes
# "<folder> <port>" to STATE; "stop STATE" stops it and removes the folder.
# initdb refuses to run as root, so root runs the server as "postgres".
set -euo pipefail
action=$1
state=$2
bin=/usr/lib/postgresql/15/bin

run=()
if [ "$(id -u)" -eq 0 ]; then run=(runuser -u postgres --); fi

stop() {
  [ -f "$state" ] || return 0
  read -r dir port <"$state"
  "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state"
}

if [ "$action" = stop ]; then stop; exit 0; fi
stop  # a cluster a crashed run left behind

dir=$(mktemp -d /tmp/tarvik-pg.XXXXXX)
chmod 755 "$dir"
[ ${#run[@]} -eq 0 ] || chown postgres: "$dir"
# A port of 127.0.0.1 that nothing answers on, out of a bounded number of tries.
free_port() {
  local port try
  for try in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  echo "no free port on 127.0.0.1" >&2
  return 1
}
port=$(free_port)
refused=$(free_port)
[ "$refused" != "$port" ] || refused=$(free_port)
echo "$dir $port $refused" >"$state"

"${run[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust --auth-host=scram-sha-256 \
  -E UTF8 --locale=C --no-sync >"$dir/initdb.log"
# One process per query keeps the scan of the large table long enough to cancel.
"${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off \
      -c full_page_writes=off -c max_parallel_workers_per_gather=0" start >/dev/null

sql() { psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres "$@"; }
sql -d postgres -c "CREATE DATABASE gis" -c "CREATE DATABASE plain" -c "CREATE DATABASE big" \
  -c "CREATE DATABASE untouched" -c "CREATE DATABASE checks"
sql -d gis -c "CREATE EXTENSION postgis"

cat >"$dir/roads.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"name": "a"}, "geometry": {"type": "LineString", "coordinates": [[500000.125, 6000000.5], [500100, 6000250.75]]}},
{"type": "Feature", "properties": {"name": "b"}, "geometry": {"type": "LineString", "coordinates": [[499000.5, 6001000], [499500, 6000900]]}},
{"type": "Feature", "properties": {"name": "c"}, "geometry": {"type": "LineString", "coordinates": [[500700, 5999000.25], [500800, 5999100]]}}]}
JSON
ogr2ogr -f PostgreSQL "PG:host=$dir port=$port dbname=gis user=postgres" "$dir/roads.geojson" \
  -nln public.roads -a_srs EPSG:25832 -lco GEOMETRY_NAME=geom -nlt LINESTRING

sql -d gis <<'SQL'
CREATE TABLE public.sites (id int, geom geometry(Point, 4326));
INSERT INTO public.sites VALUES (1, 'SRID=4326;POINT(9 54)'), (2, 'SRID=4326;POINT(9.5 54.25)');
CREATE SCHEMA survey;
CREATE TABLE survey.parcels (id int, outline geometry(Polygon, 25832), centre geometry(Point, 25832));
INSERT INTO survey.parcels VALUES
  (1, 'SRID=25832;POLYGON((0 0, 10 0, 10 20, 0 20, 0 0))', 'SRID=25832;POINT(5 10)'),
  (2, 'SRID=25832;POLYGON((100 100, 150 100, 150 130, 100 100))', 'SRID=25832;POINT(120 110)');
CREATE TABLE survey.visits (id int, place geography(Point, 4326));
INSERT INTO survey.visits VALUES (1, 'SRID=4326;POINT(8.5 53)'), (2, 'SRID=4326;POINT(11 55.5)');
CREATE TABLE survey.empty (id int, geom geometry(Point, 25832));
CREATE TABLE survey.mixed (id int, geom geometry);
INSERT INTO survey.mixed VALUES (1, 'SRID=4326;POINT(9 54)'), (2, 'SRID=25832;POINT(500000 6000000)');
CREATE TABLE survey.secret (id int, geom geometry(Point, 25832));
INSERT INTO survey.secret VALUES (1, 'SRID=25832;POINT(1 2)');
-- Its rows fail as they are read.
CREATE VIEW survey.failing AS
  SELECT n AS id, ST_SetSRID(ST_MakePoint(n / (n - n), 0), 25832)::geometry(Point, 25832) AS geom
  FROM generate_series(1, 3) AS n;
CREATE ROLE reader LOGIN PASSWORD 'right';
CREATE ROLE stranger LOGIN PASSWORD 'other';
CREATE ROLE asker LOGIN PASSWORD 'asked';
-- A password in every character a connection text quotes, escapes or encodes.
CREATE ROLE spelled LOGIN PASSWORD 'Qx7|Zk9 Wv4''Jm2\Hp5@Rt8:Ly3';
GRANT USAGE ON SCHEMA survey TO reader, asker;
GRANT SELECT ON survey.parcels TO reader, asker;
GRANT SELECT ON public.roads, public.sites TO asker, spelled;
ANALYZE;
SQL

sql -d big <<'SQL'
CREATE EXTENSION postgis;
CREATE TABLE points AS
  SELECT n AS id,
         ST_SetSRID(ST_MakePoint(400000 + (n % 100000) * 1.5, 5500000 + (n / 100000) * 2.25), 25832)
           ::geometry(Point, 25832) AS geom
  FROM generate_series(1, 10000000) AS n;
ANALYZE points;
-- Its rows one by one, slowly: a scan that a cancel ends at any row.
CREATE VIEW slow_points AS SELECT id, geom FROM points WHERE pg_sleep(0.001)::text = '';
-- Imported as it is, then made slow by the test that checks it, which a
-- cancel then ends.
CREATE TABLE stations AS
  SELECT n AS id, ST_SetSRID(ST_MakePoint(400000 + n, 5500000 + n), 25832)::geometry(Point, 25832) AS geom
  FROM generate_series(1, 2000) AS n;
CREATE VIEW checked_stations AS SELECT id, geom FROM stations;
SQL

# Check Data at 0.001: a sliver that collapses and a square that stays in
# one table, and in another system a geography point near them and a row
# without a geometry.
sql -d checks <<'SQL'
CREATE EXTENSION postgis;
CREATE TABLE parcels (id int PRIMARY KEY, outline geometry(Polygon, 25832));
INSERT INTO parcels VALUES
  (11, 'SRID=25832;POLYGON((500000 5983000, 500000 5983000.0004, 500005 5983000.0001,
                          500010 5983000.0004, 500010 5983000, 500000 5983000))'),
  (12, 'SRID=25832;POLYGON((500001 5983001, 500003 5983001, 500003 5983003, 500001 5983003,
                          500001 5983001))');
CREATE TABLE visits (id int, place geography(Point, 4326));
INSERT INTO visits VALUES (1, 'SRID=4326;POINT(9 54)'), (2, NULL);
SQL

cat >"$dir/pg_service.conf" <<CONF
[gis]
host=$dir
port=$port
dbname=gis
user=postgres

[plain]
host=$dir
port=$port
dbname=plain
user=postgres

[big]
host=$dir
port=$port
dbname=big
user=postgres

[untouched]
host=$dir
port=$port
dbname=untouched
user=postgres

[checks]
host=$dir
port=$port
dbname=checks
user=postgres

[reader]
host=127.0.0.1
port=$port
dbname=gis
user=reader

[stranger]
host=127.0.0.1
port=$port
dbname=gis
user=stranger

[asker]
host=127.0.0.1
port=$port
dbname=gis
user=asker

[stopped]
host=$dir/stopped
port=$port
dbname=gis
user=postgres

[refused]
host=127.0.0.1
port=$refused
dbname=gis
user=postgres
CONF
mkdir "$dir/stopped"
# libpq reads a password file only when no one else may.
printf '127.0.0.1:%s:*:reader:right\n127.0.0.1:%s:*:stranger:wrong\n' "$port" "$port" >"$dir/pgpass"
chmod 600 "$dir/pgpass"
