#!/usr/bin/env python3
"""Generates the demo's 3DS models and the textures they and their styles use.

    knot.3ds    a (2, 3) torus knot tube with texture coordinates in two
                materials: textured gold bands ("knot.tga") and lit blue ones
    gem.3ds     a faceted brilliant-cut crystal, each facet with vertices of
                its own so that it stays flat under smooth normals
    column.3ds  a twisted fluted column on square plinths: textured stone
                ("stone.tga") and a lit bronze base and capital
    env.tga     a sphere environment map (sky, horizon, ground and a sun) for
                the "Environment" style
    cell.tga    a 64 x 1 ramp of four bands, bright where the normal faces the
                viewer, for the "Cell" style

Models are written y-up with tools/write3ds.py (which stores them z-up as the
format has it). Everything is computed from fixed formulas, so the output is
the same on every run.

Usage: make_models.py [OUTPUT FOLDER] [--describe]
(default: data/3ds next to this script's parent folder; --describe also
writes NAME.txt, the scene the demo's loader builds from NAME.3ds)
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tga  # noqa: E402
import write3ds  # noqa: E402
from write3ds import Material, Mesh, Scene, from_y_up  # noqa: E402


def r6(value):
    """Rounded so that the files do not depend on the last bits of libm."""
    return round(value, 6)


def point(x, y, z):
    return from_y_up((r6(x), r6(y), r6(z)))


# ---------------------------------------------------------------------------
# Textures (24-bit TGA, bottom row first, through tools/tga.py)
# ---------------------------------------------------------------------------

def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def env_pixel(size):
    sky_top, horizon, ground = (40, 70, 160), (235, 240, 250), (90, 60, 40)

    def pixel(x, y):
        # The sphere map's disc. OpenGL gets the image's top row as t = 0,
        # the downward reflections, so the sky is drawn in the lower half.
        nx = (x + 0.5) / size * 2 - 1
        ny = (y + 0.5) / size * 2 - 1
        d = min(1.0, math.hypot(nx, ny))
        height = ny / max(d, 1e-6) * math.sqrt(d) if d > 0 else 0.0
        if height >= 0:
            colour = mix(horizon, sky_top, min(1.0, height * 1.4))
        else:
            colour = mix(horizon, ground, min(1.0, -height * 3.0))
        sun = math.exp(-((nx - 0.35) ** 2 + (ny - 0.45) ** 2) * 60)
        colour = mix(colour, (255, 250, 220), sun)
        # Three soft-box lights above the horizon make the facets sparkle.
        for cx, cy, w, h in ((-0.55, 0.3, 0.12, 0.25), (0.0, 0.7, 0.3, 0.08),
                             (0.6, 0.15, 0.08, 0.2)):
            if abs(nx - cx) < w and abs(ny - cy) < h:
                colour = (255, 255, 255)
        return colour
    return pixel


def cell_pixel(width):
    bands = [(0.25, (255, 236, 200)), (0.55, (230, 150, 60)), (0.8, (150, 70, 30)),
             (2.0, (50, 20, 20))]

    def pixel(x, y):
        d = abs((x + 0.5) / width - 0.5) * 2  # 0 facing the viewer, 1 at the edge
        for limit, colour in bands:
            if d < limit:
                return colour
        return bands[-1][1]
    return pixel


def knot_pixel(size):
    def pixel(x, y):
        stripe = 0.5 + 0.5 * math.cos(2 * math.pi * x / size * 4)
        shade = 0.75 + 0.25 * math.cos(2 * math.pi * y / size)
        gold = mix((120, 80, 20), (255, 215, 90), stripe)
        return tuple(c * shade for c in gold)
    return pixel


def stone_pixel(size):
    def pixel(x, y):
        u, v = x / size * 2 * math.pi, y / size * 2 * math.pi
        vein = math.sin(3 * u + 2 * math.sin(2 * v) + math.sin(5 * u + v))
        t = abs(vein) ** 0.3
        return mix((120, 110, 100), (225, 220, 210), t)
    return pixel


# ---------------------------------------------------------------------------
# Models
# ---------------------------------------------------------------------------

def tube(path, segments, sides, radius):
    """Vertices, faces and texture coordinates of a closed tube along
    path(t), t from 0 to 1; the seam vertices are doubled for the texture."""
    vertices, uvs, faces = [], [], []
    frames = []
    for i in range(segments + 1):
        t = i / segments
        p = path(t)
        q = path(t + 1e-4)
        tangent = normalise(sub(q, p))
        # A fixed reference direction keeps the frame from twisting between
        # segments (the knot never runs parallel to it).
        side = normalise(cross(tangent, (0.3, 0.2, 1.0)))
        up = cross(side, tangent)
        frames.append((p, side, up))
    for i, (p, side, up) in enumerate(frames):
        for j in range(sides + 1):
            a = 2 * math.pi * j / sides
            offset = add(scale(side, math.cos(a) * radius), scale(up, math.sin(a) * radius))
            vertices.append(point(*add(p, offset)))
            uvs.append((r6(8.0 * i / segments), r6(j / sides)))
    for i in range(segments):
        for j in range(sides):
            a = i * (sides + 1) + j
            b = a + sides + 1
            faces.append((a, b, b + 1))
            faces.append((a, b + 1, a + 1))
    return vertices, faces, uvs


def knot():
    def path(t):
        a = 2 * math.pi * t
        r = 2 + math.cos(3 * a)
        return (r * math.cos(2 * a), -math.sin(3 * a), r * math.sin(2 * a))
    segments, sides = 256, 16
    vertices, faces, uvs = tube(path, segments, sides, 0.45)
    # Bands of 16 segments alternate between the two materials.
    materials = ["Gold" if (f // (2 * sides)) // 16 % 2 == 0 else "Lapis"
                 for f in range(len(faces))]
    return Scene(
        [Material("Gold", ambient=(0.25, 0.2, 0.05), diffuse=(1.0, 0.8, 0.3),
                  specular=(1, 1, 0.8), shininess=0.6, shininess_strength=0.8,
                  texture="knot.tga"),
         Material("Lapis", ambient=(0.05, 0.05, 0.2), diffuse=(0.15, 0.3, 0.85),
                  specular=(0.9, 0.9, 1.0), shininess=0.8, shininess_strength=0.5)],
        [Mesh("Knot", vertices, faces, uvs, materials, colour=2)])


def gem():
    """Table, crown and pavilion of a round brilliant with 16 sides."""
    sides = 16
    girdle, table, crown_h, pavilion_h = 1.0, 0.55, 0.35, 0.95
    vertices, faces = [], []

    def ring(radius, height, turn):
        return [(radius * math.cos(2 * math.pi * (k + turn) / sides), height,
                 radius * math.sin(2 * math.pi * (k + turn) / sides)) for k in range(sides)]

    def facet(*corners):
        # A facet of four corners is two triangles sharing its vertices.
        corners = outward(corners, (0.0, 0.0, 0.0))
        base = len(vertices)
        vertices.extend(point(*c) for c in corners)
        for k in range(1, len(corners) - 1):
            faces.append((base, base + k, base + k + 1))

    top = ring(table, crown_h, 0.5)
    star = ring((table + girdle) / 2, crown_h * 0.55, 0.0)
    upper = ring(girdle, 0.0, 0.5)
    lower = ring(girdle, -0.06, 0.5)
    culet = (0.0, -pavilion_h, 0.0)
    facet(*reversed(top))  # the table, facing up
    for k in range(sides):
        n = (k + 1) % sides
        facet(top[k], star[n], top[n])
        facet(top[k], upper[k], star[n])
        facet(star[n], upper[k], upper[n])
        facet(upper[k], lower[k], lower[n], upper[n])
        facet(lower[k], culet, lower[n])
    return Scene(
        [Material("Crystal", ambient=(0.1, 0.15, 0.2), diffuse=(0.6, 0.85, 1.0),
                  specular=(1, 1, 1), shininess=0.95, shininess_strength=1.0,
                  transparency=0.3, two_sided=True)],
        [Mesh("Gem", vertices, faces, materials=["Crystal"] * len(faces))])


def column():
    flutes, rings, height, radius = 12, 48, 6.0, 0.6
    per_ring = flutes * 4
    vertices, uvs, faces, materials = [], [], [], []

    def shaft_radius(angle):
        return radius * (1 - 0.12 * abs(math.sin(flutes * angle / 2)))

    for i in range(rings + 1):
        y = height * i / rings - height / 2
        twist = math.pi / 2 * i / rings
        for j in range(per_ring + 1):
            a = 2 * math.pi * j / per_ring
            r = shaft_radius(a)
            vertices.append(point(r * math.cos(a + twist), y, r * math.sin(a + twist)))
            uvs.append((r6(2.0 * j / per_ring), r6(3.0 * i / rings)))
    for i in range(rings):
        for j in range(per_ring):
            a = i * (per_ring + 1) + j
            b = a + per_ring + 1
            faces += [(a, b, b + 1), (a, b + 1, a + 1)]
            materials += ["Stone", "Stone"]

    def block(y0, y1, half):
        # A square plinth, four corners per side so each side stays flat.
        corners = [(-half, -half), (half, -half), (half, half), (-half, half)]
        def quad(*corners):
            base = len(vertices)
            for p in outward(corners, (0.0, (y0 + y1) / 2, 0.0)):
                vertices.append(point(*p))
                uvs.append((0.0, 0.0))
            faces.extend([(base, base + 1, base + 2), (base, base + 2, base + 3)])
            materials.extend(["Bronze", "Bronze"])
        for k in range(4):
            (x0, z0), (x1, z1) = corners[k], corners[(k + 1) % 4]
            quad((x0, y0, z0), (x0, y1, z0), (x1, y1, z1), (x1, y0, z1))
        quad(*[(x, y1, z) for x, z in reversed(corners)])
        quad(*[(x, y0, z) for x, z in corners])

    block(-height / 2 - 0.4, -height / 2, 0.9)
    block(height / 2, height / 2 + 0.3, 0.85)
    return Scene(
        [Material("Stone", ambient=(0.2, 0.2, 0.2), diffuse=(0.9, 0.88, 0.85),
                  specular=(0.3, 0.3, 0.3), shininess=0.2, texture="stone.tga"),
         Material("Bronze", ambient=(0.2, 0.12, 0.05), diffuse=(0.7, 0.45, 0.2),
                  specular=(1.0, 0.8, 0.6), shininess=0.7, shininess_strength=0.9)],
        [Mesh("Column", vertices, faces, uvs, materials)], keyframer=True)


# ---------------------------------------------------------------------------
# Vector helpers
# ---------------------------------------------------------------------------

def outward(corners, centre):
    """The corners of a flat convex polygon, reversed if needed so that they
    run counter-clockwise seen from the side away from centre."""
    normal = cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]))
    middle = scale(tuple(map(sum, zip(*corners))), 1 / len(corners))
    if sum(n * d for n, d in zip(normal, sub(middle, centre))) < 0:
        return list(reversed(corners))
    return list(corners)


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalise(a):
    length = math.sqrt(sum(x * x for x in a))
    return scale(a, 1 / length)


MODELS = {"knot": knot, "gem": gem, "column": column}
TEXTURES = {
    "env.tga": (128, 128, env_pixel(128)),
    "cell.tga": (64, 1, cell_pixel(64)),
    "knot.tga": (64, 64, knot_pixel(64)),
    "stone.tga": (64, 64, stone_pixel(64)),
}


def main(argv):
    args = [a for a in argv[1:] if a != "--describe"]
    describe = "--describe" in argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    folder = args[0] if args else os.path.join(here, "..", "data", "3ds")
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, pixel) in TEXTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(tga.encode_pixels(width, height, pixel, top_down=False))
    for name, build in MODELS.items():
        scene = build()
        write3ds.save(scene, os.path.join(folder, name + ".3ds"))
        if describe:
            with open(os.path.join(folder, name + ".txt"), "w") as f:
                f.write(scene.describe())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
