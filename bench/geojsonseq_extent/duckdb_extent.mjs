// The extent of a GeoJSON sequence of polygons through DuckDB's JSON reader
// (read_json, newline-delimited, the polygons' coordinates read as nested
// lists of doubles), printed in ogrinfo's layout as run.sh prints the other
// tools' answers.
//   NODE_PATH=DIR/node_modules node duckdb_extent.mjs FILE
// DuckDB's client comes from the npm registry (npm install @duckdb/node-api
// in a folder of its own); DuckDB is told to fetch no extension.
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(process.env.NODE_PATH ?? '.', 'x.js'));
const { DuckDBInstance } = require('@duckdb/node-api');

const file = process.argv[2].replace(/'/g, "''");
const instance = await DuckDBInstance.create(':memory:', {
  autoinstall_known_extensions: 'false',
});
const connection = await instance.connect();
const reader = await connection.runAndReadAll(
  `SELECT min(p[1]), min(p[2]), max(p[1]), max(p[2])
   FROM (SELECT unnest(r) AS p
         FROM (SELECT unnest(geometry.coordinates) AS r
               FROM read_json('${file}', format = 'newline_delimited',
                              columns = {geometry: 'STRUCT(type VARCHAR, coordinates DOUBLE[][][])'})))`);
const [minX, minY, maxX, maxY] = reader.getRows()[0].map(Number);
console.log(`Extent: (${minX.toFixed(6)}, ${minY.toFixed(6)}) - (${maxX.toFixed(6)}, ${maxY.toFixed(6)})`);
