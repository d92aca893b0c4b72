#!/usr/bin/env python3
"""Writes a GeoJSON FeatureCollection of COUNT polygons to PATH, the same
bytes for the same arguments. VERTICES (default 4) is the ring's distinct
positions: 4 writes small boxes with one property pair (~280 bytes a
feature), 36 writes rough circles with a few more properties (~1.5 KB a
feature, so 1,000,000 of them make ~1.5 GB).
  make_polygons.py COUNT PATH [VERTICES]"""
import math
import random
import sys


def box(rng, x, y):
    w = rng.uniform(1, 500)
    h = rng.uniform(1, 500)
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def circle(rng, x, y, vertices):
    radius = rng.uniform(10, 500)
    return [(x + radius * rng.uniform(0.8, 1.0) * math.cos(2 * math.pi * k / vertices),
             y + radius * rng.uniform(0.8, 1.0) * math.sin(2 * math.pi * k / vertices))
            for k in range(vertices)]


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    vertices = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    rng = random.Random(7)
    with open(path, "w", buffering=1 << 20) as out:
        out.write('{"type":"FeatureCollection","crs":{"type":"name","properties":'
                  '{"name":"urn:ogc:def:crs:EPSG::3857"}},"features":[\n')
        for i in range(count):
            x = rng.uniform(-2.0e7, 2.0e7)
            y = rng.uniform(-2.0e7, 2.0e7)
            if vertices == 4:
                ring = box(rng, x, y)
                properties = '"id":%d,"name":"parcel %d"' % (i, i)
            else:
                ring = circle(rng, x, y, vertices)
                properties = ('"id":%d,"name":"parcel %d","zone":"R%d","area":%.2f,'
                              '"surveyed":"20%02d-%02d-%02d","owner":null'
                              % (i, i, i % 7, rng.uniform(100, 9e5), i % 24, i % 12 + 1,
                                 i % 28 + 1))
            ring.append(ring[0])
            text = ",".join("[%.6f,%.6f]" % position for position in ring)
            out.write('%s{"type":"Feature","properties":{%s},'
                      '"geometry":{"type":"Polygon","coordinates":[[%s]]}}\n'
                      % ("," if i else "", properties, text))
        out.write("]}\n")


if __name__ == "__main__":
    main()
