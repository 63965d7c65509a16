#!/usr/bin/env python3
"""Generates the files of the quietglass scene.

    models/quietglass.3d             the glass sculpture: a five-lobed ring
                                     with a twisted, fluted tube around a
                                     teardrop, smooth so that the sphere map
                                     flows over it
    textures/cloudskybox.jpg         a night sky of soft violet clouds; the
                                     scene lays five turning copies of it
    textures/electronicflareblack.jpg  a flare on black: a white-blue core, a
                                     glow and thin rays
    textures/fractalreflections2.jpg the sculpture's sphere map: ridged fractal
                                     light on deep blue, bright towards the rim
    textures/circle.jpg              a thin glowing ring on black

The scene draws the sculpture turned 90 degrees about x and 180 about z, so a
point (X, Y, Z) as seen from the scene's start camera (X right, Y up, Z
towards the viewer) is written to the file as (-X, Y, -Z). Everything comes
from fixed formulas and a fixed seed: the same output on every run. Images
are written as PPM and turned into JPEG by ImageMagick's convert.

Usage: make_quietglass.py [OUTPUT FOLDER]
(default: data/quietglass next to this script's parent folder)
"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import write3ds  # noqa: E402
from write3ds import Material, Mesh, Scene  # noqa: E402


def r6(value):
    return round(value, 6)


def to_file(p):
    x, y, z = p
    return (r6(-x), r6(y), r6(-z))


# ---------------------------------------------------------------------------
# The sculpture
# ---------------------------------------------------------------------------

def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def facing_out(points, face, inside):
    """The face's corners in the order that runs counter-clockwise seen from
    outside, `inside` being a point the surface wraps around there."""
    a, b, c = (points[i] for i in face)
    normal = cross(sub(b, a), sub(c, a))
    middle = tuple((x + y + z) / 3 for x, y, z in zip(a, b, c))
    if dot(normal, sub(middle, inside)) < 0:
        return (face[0], face[2], face[1])
    return face


def ring():
    """A closed tube without a seam: neighbours share vertices all round, so
    the smoothed normals flow over the whole ring."""
    segments, sides = 128, 20
    points, centres, faces = [], [], []
    for s in range(segments):
        u = 2 * math.pi * s / segments
        radius = 1.25 + 0.12 * math.sin(5 * u)
        centre = (radius * math.cos(u), radius * math.sin(u), 0.15 * math.sin(5 * u))
        centres.append(centre)
        for k in range(sides):
            v = 2 * math.pi * k / sides
            tube = 0.27 + 0.06 * math.cos(3 * v + 5 * u)
            out = (math.cos(u), math.sin(u), 0.0)
            points.append(tuple(c + tube * (math.cos(v) * o + math.sin(v) * z)
                                for c, o, z in zip(centre, out, (0.0, 0.0, 1.0))))
    for s in range(segments):
        n = (s + 1) % segments
        for k in range(sides):
            m = (k + 1) % sides
            a, b, c, d = s * sides + k, n * sides + k, n * sides + m, s * sides + m
            inside = centres[s]
            faces.append(facing_out(points, (a, b, c), inside))
            faces.append(facing_out(points, (a, c, d), inside))
    return points, faces


def drop():
    """A teardrop standing in the ring: pointed at the top, round below."""
    rings, sides = 24, 24
    points = [(0.0, 0.62, 0.0)]
    axis = []
    for r in range(1, rings):
        s = r / rings
        y = 0.62 - 1.16 * s
        radius = 0.46 * math.sin(math.pi * s) * (0.3 + 0.7 * s)
        axis.append((0.0, y, 0.0))
        for k in range(sides):
            a = 2 * math.pi * (k + 0.5 * r) / sides
            points.append((radius * math.cos(a), y, radius * math.sin(a)))
    points.append((0.0, -0.54, 0.0))
    bottom = len(points) - 1
    centre = (0.0, 0.04, 0.0)
    faces = []
    for k in range(sides):
        faces.append(facing_out(points, (0, 1 + k, 1 + (k + 1) % sides), centre))
        last = 1 + (rings - 2) * sides
        faces.append(facing_out(points, (bottom, last + k, last + (k + 1) % sides), centre))
    for r in range(rings - 2):
        for k in range(sides):
            m = (k + 1) % sides
            a, b = 1 + r * sides + k, 1 + r * sides + m
            c, d = 1 + (r + 1) * sides + m, 1 + (r + 1) * sides + k
            inside = axis[r]
            faces.append(facing_out(points, (a, d, c), inside))
            faces.append(facing_out(points, (a, c, b), inside))
    return points, faces


def sculpture():
    glass = Material("QuietGlass", ambient=(0.1, 0.12, 0.2), diffuse=(0.6, 0.7, 0.9),
                     specular=(1, 1, 1), shininess=0.9, transparency=0.4, two_sided=True)
    meshes = []
    for name, (points, faces) in (("Ring", ring()), ("Drop", drop())):
        meshes.append(Mesh(name, [to_file(p) for p in points], faces,
                           materials=["QuietGlass"] * len(faces)))
    return Scene([glass], meshes)


# ---------------------------------------------------------------------------
# Images
# ---------------------------------------------------------------------------

class Noise:
    """Tileable value noise on a lattice of `period` cells, smooth steps."""

    def __init__(self, period, seed):
        self.period = period
        state = seed
        self.values = []
        for _ in range(period * period):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            self.values.append(state / 0x7FFFFFFF)

    def at(self, x, y):
        p = self.period
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        v = self.values

        def cell(i, j):
            return v[(j % p) * p + (i % p)]
        top = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * fx
        bottom = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * fx
        return top + (bottom - top) * fy


def fbm(octaves, x, y, ridged=False):
    total, weight, norm = 0.0, 1.0, 0.0
    for k, noise in enumerate(octaves):
        n = noise.at(x * noise.period, y * noise.period)
        if ridged:
            n = 1.0 - abs(2.0 * n - 1.0)
            n = n ** 4
        total += n * weight
        norm += weight
        weight *= 0.5
    return total / norm


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def clouds(size):
    octaves = [Noise(4 << k, 7 + k) for k in range(5)]
    sky = (16, 14, 48)
    cloud, light = (150, 120, 190), (235, 215, 240)

    def pixel(x, y):
        u, v = x / size, y / size
        n = fbm(octaves, u, v)
        # Every face of the cube shows this picture: towards the border the
        # clouds thin out to the bare sky, so that the faces meet unseen.
        border = smooth(0.0, 0.2, min(u, 1 - u, v, 1 - v))
        density = smooth(0.42, 0.78, n) * border
        colour = mix(sky, cloud, density)
        return mix(colour, light, smooth(0.7, 0.9, n) * 0.7 * border)
    return pixel


def flare(size):
    c = (size - 1) / 2

    def pixel(x, y):
        dx, dy = (x - c) / c, (y - c) / c
        d = math.hypot(dx, dy)
        core = math.exp(-(d / 0.09) ** 2)
        glow = math.exp(-(d / 0.38) ** 2) * 0.7
        angle = math.atan2(dy, dx)
        rays = (abs(math.cos(3 * angle)) ** 60 + 0.6 * abs(math.cos(3 * angle + math.pi / 6)) ** 90)
        rays *= math.exp(-d * 2.6)
        fade = smooth(0.98, 0.8, d)
        r = (core + glow * 0.7 + rays * 0.8) * fade
        g = (core + glow * 0.8 + rays * 0.9) * fade
        b = (core + glow * 1.0 + rays * 1.0) * fade
        return tuple(255 * min(1.0, t) for t in (r, g, b))
    return pixel


def reflections(size):
    octaves = [Noise(3 << k, 31 + k) for k in range(5)]
    c = (size - 1) / 2
    deep, teal, white = (8, 14, 60), (40, 150, 200), (245, 250, 255)

    def pixel(x, y):
        dx, dy = (x - c) / c, (y - c) / c
        d = math.hypot(dx, dy)
        n = fbm(octaves, x / size, y / size, ridged=True)
        colour = mix(deep, teal, smooth(0.1, 0.55, n))
        colour = mix(colour, white, smooth(0.45, 0.85, n))
        # The rim of a sphere map is what lies behind the object: a bright
        # band, as glass brightens at grazing angles.
        colour = mix(colour, (170, 200, 255), smooth(0.75, 1.0, d) * 0.6)
        # One soft window high up, the reflection of the sky's light.
        colour = mix(colour, white, math.exp(-((dx + 0.3) ** 2 + (dy + 0.45) ** 2) / 0.02))
        return colour
    return pixel


def circle(size):
    c = (size - 1) / 2

    def pixel(x, y):
        d = math.hypot(x - c, y - c) / c
        ring = math.exp(-((d - 0.78) / 0.035) ** 2)
        halo = math.exp(-((d - 0.78) / 0.12) ** 2) * 0.35
        t = (ring + halo) * smooth(0.98, 0.9, d)
        return (255 * min(1.0, t * 0.85), 255 * min(1.0, t * 0.95), 255 * min(1.0, t))
    return pixel


def clamp(value):
    return max(0, min(255, int(round(value))))


def write_jpeg(path, size, pixel, quality):
    data = bytearray(b"P6\n%d %d\n255\n" % (size, size))
    for y in range(size):
        for x in range(size):
            data += bytes(clamp(c) for c in pixel(x, y))
    with tempfile.TemporaryDirectory() as folder:
        ppm = os.path.join(folder, "image.ppm")
        with open(ppm, "wb") as f:
            f.write(data)
        subprocess.run(["convert", ppm, "-strip", "-sampling-factor", "1x1", "-quality",
                        str(quality), path], check=True)


IMAGES = {
    "cloudskybox.jpg": (256, clouds, 88),
    "electronicflareblack.jpg": (128, flare, 95),
    "fractalreflections2.jpg": (256, reflections, 90),
    "circle.jpg": (128, circle, 95),
}


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(here, "..", "data", "quietglass")
    os.makedirs(os.path.join(folder, "models"), exist_ok=True)
    os.makedirs(os.path.join(folder, "textures"), exist_ok=True)
    write3ds.save(sculpture(), os.path.join(folder, "models", "quietglass.3d"))
    for name, (size, make, quality) in IMAGES.items():
        write_jpeg(os.path.join(folder, "textures", name), size, make(size), quality)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
