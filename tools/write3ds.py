#!/usr/bin/env python3
"""Writes 3DS scene files: meshes with texture coordinates and materials.

A module for the model generators and a command line tool for test fixtures.
The files follow the usual layout of the format, so that other readers load
them too:

    4D4D main
      0002 version
      3D3D editor
        3D3E mesh version
        AFFF material ...       (name, colours, percentages, texture map)
        0100 master scale
        4000 object ...         (name, then 4100 triangle mesh:
                                 4110 vertices, 4140 texture coordinates,
                                 4160 local axes, 4165 colour,
                                 4120 faces with 4130 material groups and
                                 4150 smoothing groups inside)
      B000 keyframer            (optional, a header only)

Coordinates are written as given, in the file's z-up axes; `from_y_up` turns
a y-up point into them. Colours are floats from 0 to 1 and percentages
fractions from 0 to 1, as the demo's loader hands them back.

`describe` prints the scene that the demo's loader builds from the file:
materials in the order of its list (the last one of the file first), vertices
turned y-up, colours and percentages rounded as the file stores them, each
face's material as an index into that list or -1. Tests compare it with what
the loader gives.

Usage: write3ds.py SCENE.json OUTPUT.3ds [DESCRIPTION.txt]

SCENE.json holds {"materials": [...], "meshes": [...], "keyframer": bool}
with the keyword arguments of Material and Mesh as keys.
"""
import json
import struct
import sys

MAX_COUNT = 0xFFFF
NAME_MAX = 63


def f32(value):
    """The single-precision float nearest to value, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def from_y_up(point):
    """A y-up point in the file's z-up axes (the loader turns it back)."""
    x, y, z = point
    return (x, -z, y)


def chunk(identifier, *parts):
    data = b"".join(parts)
    return struct.pack("<HI", identifier, 6 + len(data)) + data


def name_bytes(name):
    data = name.encode("latin-1")
    if len(data) > NAME_MAX or b"\0" in data:
        raise ValueError("3DS names hold at most %d bytes and no zero: %r" % (NAME_MAX, name))
    return data + b"\0"


def colour_byte(value):
    return max(0, min(255, int(round(value * 255))))


def percent_word(value):
    return max(0, min(MAX_COUNT, int(round(value * 100))))


class Material:
    def __init__(self, name, ambient=(0, 0, 0), diffuse=(1, 1, 1), specular=(0, 0, 0),
                 shininess=None, shininess_strength=None, transparency=None,
                 two_sided=False, texture=None, tiling=None, u_scale=None, v_scale=None,
                 u_offset=None, v_offset=None, rotation=None, float_colours=False):
        self.name = name
        self.ambient, self.diffuse, self.specular = ambient, diffuse, specular
        self.shininess = shininess
        self.shininess_strength = shininess_strength
        self.transparency = transparency
        self.two_sided = two_sided
        self.texture = texture
        self.tiling = tiling
        self.u_scale, self.v_scale = u_scale, v_scale
        self.u_offset, self.v_offset = u_offset, v_offset
        self.rotation = rotation
        self.float_colours = float_colours

    def _colour(self, identifier, rgb):
        if self.float_colours:
            values = struct.pack("<3f", *rgb)
            return chunk(identifier, chunk(0x0010, values), chunk(0x0013, values))
        values = bytes(colour_byte(c) for c in rgb)
        return chunk(identifier, chunk(0x0011, values), chunk(0x0012, values))

    def _loaded_colour(self, rgb):
        if self.float_colours:
            return [f32(c) for c in rgb]
        return [f32(colour_byte(c) / 255.0) for c in rgb]

    def encode(self):
        parts = [chunk(0xA000, name_bytes(self.name)),
                 self._colour(0xA010, self.ambient),
                 self._colour(0xA020, self.diffuse),
                 self._colour(0xA030, self.specular)]
        for identifier, value in ((0xA040, self.shininess), (0xA041, self.shininess_strength),
                                  (0xA050, self.transparency)):
            if value is not None:
                parts.append(chunk(identifier, chunk(0x0030, struct.pack("<H", percent_word(value)))))
        if self.two_sided:
            parts.append(chunk(0xA081))
        if self.texture is not None:
            texture = [chunk(0x0030, struct.pack("<H", 100)),
                       chunk(0xA300, name_bytes(self.texture))]
            if self.tiling is not None:
                texture.append(chunk(0xA351, struct.pack("<H", self.tiling)))
            for identifier, value in ((0xA354, self.u_scale), (0xA356, self.v_scale),
                                      (0xA358, self.u_offset), (0xA35A, self.v_offset),
                                      (0xA35C, self.rotation)):
                if value is not None:
                    texture.append(chunk(identifier, struct.pack("<f", value)))
            parts.append(chunk(0xA200, *texture))
        return chunk(0xAFFF, *parts)

    def describe(self):
        def number(value, default):
            return f32(default if value is None else value)

        def percent(value, default):
            return default if value is None else f32(percent_word(value) / 100.0)

        textured = self.texture is not None
        lines = ["material",
                 "name " + self.name,
                 "map " + (self.texture or ""),
                 "ambient %s" % floats(self._loaded_colour(self.ambient)),
                 "diffuse %s" % floats(self._loaded_colour(self.diffuse)),
                 "specular %s" % floats(self._loaded_colour(self.specular)),
                 "shininess %s" % floats([percent(self.shininess, 1.0)]),
                 "strength %s" % floats([percent(self.shininess_strength, 0.0)]),
                 "transparency %s" % floats([percent(self.transparency, 0.0)]),
                 "twosided %d" % (1 if self.two_sided else 0),
                 "tiling %d" % (self.tiling if textured and self.tiling is not None else 0),
                 "scale %s" % floats([number(self.u_scale if textured else None, 1),
                                      number(self.v_scale if textured else None, 1)]),
                 "offset %s" % floats([number(self.u_offset if textured else None, 0),
                                       number(self.v_offset if textured else None, 0)]),
                 "rotation %s" % floats([number(self.rotation if textured else None, 0)])]
        return lines


class Mesh:
    """faces: corner index triples; materials: one material name (or None)
    per face; uvs: one (u, v) pair per vertex, or None."""

    def __init__(self, name, vertices, faces, uvs=None, materials=None, colour=None,
                 smoothing=True):
        if len(vertices) > MAX_COUNT or len(faces) > MAX_COUNT:
            raise ValueError("mesh %r: at most %d vertices and faces" % (name, MAX_COUNT))
        for face in faces:
            if any(not 0 <= i < len(vertices) for i in face):
                raise ValueError("mesh %r: face %r outside the vertex list" % (name, face))
        if materials is not None and len(materials) != len(faces):
            raise ValueError("mesh %r: one material per face" % name)
        if uvs is not None and len(uvs) > MAX_COUNT:
            raise ValueError("mesh %r: at most %d texture coordinates" % (name, MAX_COUNT))
        self.name = name
        self.vertices = [tuple(v) for v in vertices]
        self.faces = [tuple(f) for f in faces]
        self.uvs = None if uvs is None else [tuple(t) for t in uvs]
        self.materials = materials
        self.colour = colour
        self.smoothing = smoothing

    def groups(self):
        """Material name -> face indices, names in order of first use."""
        groups = {}
        for index, name in enumerate(self.materials or []):
            if name is not None:
                groups.setdefault(name, []).append(index)
        return groups

    def encode(self):
        vertices = struct.pack("<H", len(self.vertices)) + b"".join(
            struct.pack("<3f", *v) for v in self.vertices)
        parts = [chunk(0x4110, vertices)]
        if self.uvs is not None:
            parts.append(chunk(0x4140, struct.pack("<H", len(self.uvs)) + b"".join(
                struct.pack("<2f", *t) for t in self.uvs)))
        parts.append(chunk(0x4160, struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)))
        if self.colour is not None:
            parts.append(chunk(0x4165, bytes([self.colour])))
        faces = [struct.pack("<H", len(self.faces))]
        faces += [struct.pack("<4H", a, b, c, 7) for a, b, c in self.faces]
        for name, indices in self.groups().items():
            faces.append(chunk(0x4130, name_bytes(name), struct.pack("<H", len(indices)),
                               struct.pack("<%dH" % len(indices), *indices)))
        if self.smoothing:
            faces.append(chunk(0x4150, struct.pack("<%dI" % len(self.faces),
                                                   *([1] * len(self.faces)))))
        parts.append(chunk(0x4120, *faces))
        return chunk(0x4000, name_bytes(self.name), chunk(0x4100, *parts))

    def describe(self, material_index):
        lines = ["mesh", "name " + self.name, "color %d" % (self.colour or 0),
                 "vertices %d" % len(self.vertices)]
        for x, y, z in self.vertices:
            lines.append("v " + floats([f32(x), f32(z), -f32(y)]))
        uvs = self.uvs or []
        lines.append("texcoords %d" % len(uvs))
        lines += ["t " + floats([f32(u), f32(v)]) for u, v in uvs]
        lines.append("faces %d" % len(self.faces))
        for index, (a, b, c) in enumerate(self.faces):
            name = self.materials[index] if self.materials else None
            material = material_index.get(name, -1) if name is not None else -1
            lines.append("f %d %d %d 7 %d" % (a, b, c, material))
        return lines


def floats(values):
    return " ".join("%.9g" % v for v in values)


class Scene:
    def __init__(self, materials=(), meshes=(), keyframer=False):
        self.materials = list(materials)
        self.meshes = list(meshes)
        self.keyframer = keyframer

    def encode(self):
        editor = [chunk(0x3D3E, struct.pack("<I", 3))]
        editor += [m.encode() for m in self.materials]
        editor.append(chunk(0x0100, struct.pack("<f", 1.0)))
        editor += [m.encode() for m in self.meshes]
        parts = [chunk(0x0002, struct.pack("<I", 3)), chunk(0x3D3D, *editor)]
        if self.keyframer:
            parts.append(chunk(0xB000, chunk(0xB00A, struct.pack("<H", 5), name_bytes("MAXSCENE"),
                                             struct.pack("<I", 100))))
        return chunk(0x4D4D, *parts)

    def describe(self):
        loaded = list(reversed(self.materials))
        index = {}
        for position in range(len(loaded) - 1, -1, -1):
            index[loaded[position].name] = position  # the first from the head wins
        lines = ["materials %d" % len(loaded)]
        for material in loaded:
            lines += material.describe()
        lines.append("meshes %d" % len(self.meshes))
        for mesh in self.meshes:
            lines += mesh.describe(index)
        return "\n".join(lines) + "\n"


def save(scene, path):
    with open(path, "wb") as f:
        f.write(scene.encode())


def load_json(path):
    with open(path) as f:
        spec = json.load(f)
    return Scene([Material(**m) for m in spec.get("materials", [])],
                 [Mesh(**m) for m in spec.get("meshes", [])],
                 spec.get("keyframer", False))


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    scene = load_json(argv[1])
    save(scene, argv[2])
    if len(argv) == 4:
        with open(argv[3], "w") as f:
            f.write(scene.describe())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
