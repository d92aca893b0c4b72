#!/usr/bin/env python3
"""Writes a GeoJSON FeatureCollection of COUNT small polygons (five
positions, one property each) to PATH, the same bytes for the same COUNT.
  make_polygons.py COUNT PATH"""
import random
import sys


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(7)
    with open(path, "w", buffering=1 << 20) as out:
        out.write('{"type":"FeatureCollection","crs":{"type":"name","properties":'
                  '{"name":"urn:ogc:def:crs:EPSG::3857"}},"features":[\n')
        for i in range(count):
            x = rng.uniform(-2.0e7, 2.0e7)
            y = rng.uniform(-2.0e7, 2.0e7)
            w = rng.uniform(1, 500)
            h = rng.uniform(1, 500)
            ring = "[[%.6f,%.6f],[%.6f,%.6f],[%.6f,%.6f],[%.6f,%.6f],[%.6f,%.6f]]" % (
                x, y, x + w, y, x + w, y + h, x, y + h, x, y)
            out.write('%s{"type":"Feature","properties":{"id":%d,"name":"parcel %d"},'
                      '"geometry":{"type":"Polygon","coordinates":[%s]}}\n'
                      % ("," if i else "", i, i, ring))
        out.write("]}\n")


if __name__ == "__main__":
    main()
