#!/usr/bin/env python3
"""Writes a GeoJSON file of points of about the given size in MB (default
200), for bench_cancel. Not kept in the repository: make it in /tmp."""
import sys

path = sys.argv[1]
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200
with open(path, "w") as out:
    out.write('{"type":"FeatureCollection","features":[\n')
    written, i = 0, 0
    while written < megabytes * 1_000_000:
        x, y = 500000 + (i * 0.618) % 10000, 4000000 + (i * 0.755) % 10000
        line = ('{"type":"Feature","properties":{"id":%d,"name":"p%d"},'
                '"geometry":{"type":"Point","coordinates":[%.3f,%.3f]}}' % (i, i, x, y))
        out.write((",\n" if i else "") + line)
        written += len(line) + 2
        i += 1
    out.write("\n]}\n")
