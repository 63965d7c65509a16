#!/usr/bin/env python3
"""Writes the motion splines of the default demo into data/show/.

One key a line, the keys spread evenly over the section's duration by the
player. Cameras have 12 channels (location xyz, angles xyz, target xyz, field
of view, near, far); transforms 9 (scale xyz, rotation xyz in degrees,
translation xyz); colours 3 or 4; paths 3; the ray bolt 10 (start xyz, end
xyz, amplitude, glow width, chance of a new shape, rays per frame); the
particle chain's step 4 (length, azimuth and elevation steps, half size).

Everything comes from fixed formulas, so every run writes the same files.

Usage: tools/make_splines.py [output folder]
(default: data/show next to this script's parent folder)
"""
import math
import os
import sys


def fmt(values):
    return "  ".join(" ".join("%.4g" % v for v in group) for group in values)


def write(folder, name, comment, keys):
    with open(os.path.join(folder, name), "w") as f:
        f.write("; %s\n" % comment)
        for key in keys:
            f.write(fmt(key) + "\n")


def camera(loc, target, fov=60, near=0.1, far=200):
    return (loc, (0, 0, 0), target, (fov, near, far))


def transform(scale, rot, trans):
    s = scale if isinstance(scale, tuple) else (scale, scale, scale)
    return (s, rot, trans)


def steps(n):
    """n + 1 evenly spaced values from 0 to 1."""
    return [k / n for k in range(n + 1)]


def lerp(a, b, t):
    return a + (b - a) * t


def comets(folder, first, second, radius):
    """Two emitters looping around the origin in opposite tilts."""
    for name, phase, tilt in ((first, 0.0, 0.5), (second, math.pi, -0.6)):
        keys = []
        for t in steps(48):
            a = phase + t * 5 * math.pi
            r = radius * (1 + 0.18 * math.sin(3 * a))
            keys.append(((r * math.cos(a), tilt * r * math.sin(a) + 0.15 * radius * math.sin(2 * a),
                          r * math.sin(a)),))
        write(folder, name, "emitter path: xyz", keys)


def chain_centre(rotation, step):
    """Centre of the circle that a chain's copies p(i) = step + R p(i - 1) run
    round, R a rotation of `rotation` degrees in a plane: (I - R)^-1 step."""
    c, s = math.cos(math.radians(rotation)), math.sin(math.radians(rotation))
    a, b = step
    det = (1 - c) ** 2 + s * s
    return ((1 - c) * a - s * b) / det, (s * a + (1 - c) * b) / det


def helix(folder):
    """Two strands of the flare down the tunnel axis (-z): each copy steps
    sideways and turns about z, so the copies wind round a circle while the
    step's depth carries them away. The place spline holds the axis on the
    screen's centre while the strands turn."""
    radius, turn, depth, scale = 100.0, 15.0, 20.0, 0.01
    side = 2 * radius * math.sin(math.radians(turn / 2))
    cx, cy = chain_centre(turn, (side, 0.0))
    tr = "transform: scale xyz, rotation xyz, translation xyz"
    write(folder, "helix_step.spl", tr, [transform(1, (0, 0, turn), (side, 0, -depth))] * 2)
    for name, phase in (("helix_a.spl", 0.0), ("helix_b.spl", 180.0)):
        keys = []
        for t in steps(16):
            spin = phase + 200 * t
            c, s = math.cos(math.radians(spin)), math.sin(math.radians(spin))
            off = (-scale * (c * cx - s * cy), -scale * (s * cx + c * cy), lerp(-1.0, 6.0, t))
            keys.append(transform(scale, (0, 0, spin), off))
        write(folder, name, tr, keys)
    write(folder, "helix_colour.spl", "colour: red green blue alpha",
          [((1.0, 0.8, 0.35, 0.9),), ((1.0, 0.45, 0.85, 0.9),), ((0.5, 0.9, 1.0, 0.9),)])


def crown(folder):
    """48-64: the knot at the centre, a ring of twelve gems turning round it,
    a coil of sparks winding up around both and a halo of rings behind."""
    cam = "camera: location xyz, angles xyz, target xyz, fov, near, far"
    tr = "transform: scale xyz, rotation xyz, translation xyz"
    write(folder, "cam_crown.spl", cam,
          [camera((11 * math.sin(a), lerp(3.5, 1.5, t), 11 * math.cos(a)), (0, 0.3, 0), 58)
           for t in steps(8) for a in [lerp(-0.5, 0.7, t)]])
    write(folder, "cam_crown_low.spl", cam,
          [camera((8 * math.sin(a), lerp(-1.2, 0.2, t), 8 * math.cos(a)), (0, 1.2, 0), 66)
           for t in steps(8) for a in [lerp(0.5, -0.35, t)]])
    # the title, rising above the knot from 56 s; the picture's transform
    # scales its translation too, so that is in the picture's pixels
    write(folder, "title_rise.spl", tr,
          [transform(0.012, (0, 0, 0), (0, lerp(360, 440, t), -250)) for t in steps(4)])
    # twelve gems round a circle of radius 4.2 in the xz plane
    count, radius, scale = 12, 4.2, 0.7
    side = 2 * (radius / scale) * math.sin(math.pi / count)
    cx, cz = chain_centre(-360.0 / count, (side, 0.0))
    write(folder, "crown_step.spl", tr,
          [transform(1, (0, 360.0 / count, 0), (side, 0, 0))] * 2)
    keys = []
    for t in steps(16):
        spin = 180 * t
        c, s = math.cos(math.radians(spin)), math.sin(math.radians(spin))
        # rotation about y turns x towards -z
        off = (-scale * (c * cx + s * cz), 0.4 * math.sin(t * 9), -scale * (-s * cx + c * cz))
        keys.append(transform(scale, (0, spin, 0), off))
    write(folder, "crown_place.spl", tr, keys)
    write(folder, "knot_turn.spl", tr,
          [transform(1.1, (30 * math.sin(t * 4), 240 * t, 0), (0, 0.3, 0)) for t in steps(8)])
    # the halo: rings growing outwards behind the knot, facing the camera
    write(folder, "halo_place.spl", tr,
          [transform(0.03, (0, 0, 90 * t), (0, 0.3, -6)) for t in steps(4)])
    write(folder, "halo_step.spl", tr,
          [transform(lerp(1.12, 1.2, t), (0, 0, 7), (0, 0, -10)) for t in steps(4)])
    write(folder, "halo_colour.spl", "colour: red green blue alpha",
          [((1.0, 0.5, 0.9, 0.5),), ((1.0, 0.8, 0.3, 0.5),), ((0.4, 0.9, 1.0, 0.5),)])
    # the coil of sparks: a chain whose steps turn steadily about y and climb
    # a little more with each particle, from below the knot upwards
    length, turn = 0.31, 6.0
    r = length / (2 * math.sin(math.radians(turn / 2)))
    write(folder, "coil_start.spl", "first particle: xyz",
          [((-r, -4.0, -length / 2),)] * 2)
    write(folder, "coil_step.spl", "step: length, azimuth, elevation (degrees), half size",
          [((length, turn, lerp(0.026, 0.04, t), 0.13),) for t in steps(4)])
    write(folder, "coil_colour.spl", "colour: red green blue alpha",
          [((1.0, 0.8, 0.4, 0.8),), ((1.0, 0.5, 0.9, 0.8),), ((0.5, 0.9, 1.0, 0.8),)])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "show")
    os.makedirs(folder, exist_ok=True)
    cam = "camera: location xyz, angles xyz, target xyz, fov, near, far"
    tr = "transform: scale xyz, rotation xyz, translation xyz"

    # 0-8: a slow push towards the title, swaying a little
    write(folder, "cam_title.spl", cam,
          [camera((0.8 * math.sin(t * 3), 0.6 - 0.6 * t, lerp(12.5, 8.6, t)), (0, 0, 0))
           for t in steps(6)])
    write(folder, "title.spl", tr,
          [transform(lerp(0.0200, 0.0210, t), (0, 0, 0), (0, 0, 0)) for t in steps(2)])

    # 8-16: the flights around the glass sculpture
    write(folder, "glass.spl", "quietglass camera: location xyz, angles xyz, target xyz",
          [((lerp(3.0, 1.7, t) * math.sin(a), lerp(1.0, 0.1, t), lerp(3.0, 1.7, t) * math.cos(a)),
            (0, 0, 0), (0, 0, 0))
           for t in steps(8) for a in [lerp(-0.6, 2.4, t)]])
    write(folder, "glass_swoop.spl", "quietglass camera: location xyz, angles xyz, target xyz",
          [((lerp(1.5, 2.6, t) * math.sin(a), lerp(-1.2, 0.9, t), lerp(1.5, 2.6, t) * math.cos(a)),
            (0, 0, 0), (0, 0, 0))
           for t in steps(6) for a in [lerp(4.0, 2.2, t)]])

    # 16-24: looking down the tunnel
    write(folder, "cam_tunnel.spl", cam,
          [camera((0.3 * math.sin(t * 5), 0.3 * math.cos(t * 4), 0),
                  (14 * math.sin(t * 3), 9 * math.sin(t * 2.2 + 0.6), -60), 75)
           for t in steps(8)])
    write(folder, "ring_place.spl", tr,
          [transform(0.03, (0, 0, 140 * t), (0, 0, lerp(-2, 5, t))) for t in steps(4)])
    write(folder, "ring_step.spl", tr,
          [transform(1, (0, 0, lerp(4, 14, t)), (lerp(0, 3, t), 0, -50)) for t in steps(4)])
    write(folder, "ring_colour.spl", "colour: red green blue alpha",
          [((0.2, 0.9, 1.0, 0.65),), ((0.9, 0.3, 1.0, 0.65),), ((1.0, 0.75, 0.3, 0.65),),
           ((0.3, 1.0, 0.8, 0.65),)])
    # the spark helix: two strands of flares down the tunnel, turning
    helix(folder)
    write(folder, "gems_place.spl", tr,
          [transform(0.9, (30 * t, 120 * t, 20 * t), (0, -2.5, -9)) for t in steps(4)])
    write(folder, "gems_step.spl", tr,
          [transform(0.94, (0, lerp(10, 25, t), lerp(24, 36, t)), (2.4, 0, 0)) for t in steps(4)])

    # 24-32: the stage, circled, with two comets looping around the knot
    write(folder, "cam_stage.spl", cam,
          [camera((8 * math.sin(a), 2.5 + 1.5 * math.sin(t * 3), 8 * math.cos(a)), (0, 0, 0))
           for t in steps(10) for a in [lerp(0.3, 2.2, t)]])
    write(folder, "cam_stage_low.spl", cam,
          [camera((6.3 * math.sin(a), 0.2 + 0.8 * t, 6.3 * math.cos(a)), (0, 0.6, 0), 70)
           for t in steps(6) for a in [lerp(4.2, 3.0, t)]])
    comets(folder, "comet_a.spl", "comet_b.spl", 3.4)

    # 32-40: the breakdown, slowly around the wireframe
    write(folder, "cam_warp.spl", cam,
          [camera((7 * math.sin(a), 1.5, 7 * math.cos(a)), (0, 0, 0)) for t in steps(6)
           for a in [lerp(-0.4, 0.6, t)]])
    write(folder, "knot_slow.spl", tr,
          [transform(1, (20 * t, 140 * t, 0), (0, 0, 0)) for t in steps(4)])

    # 40-48: lightning strikes between two stone columns
    write(folder, "cam_rays.spl", cam,
          [camera((lerp(-1.5, 1.5, t), lerp(1.0, 2.2, t), lerp(10.5, 8.5, t)), (0, 1.6, 0), 62)
           for t in steps(4)])
    write(folder, "column_left.spl", tr, [transform(1, (0, 0, 0), (-3.2, 0, 0))] * 2)
    write(folder, "column_right.spl", tr, [transform(1, (0, 0, 0), (3.2, 0, 0))] * 2)
    write(folder, "column_spin.spl", tr,
          [transform(1.1, (0, 90 * t, 0), (0, 0, 0)) for t in steps(2)])
    bolt = "bolt: start xyz, end xyz, amplitude, glow, chance of a new shape, rays per frame"
    # the arc between the column tops, thick and restless
    write(folder, "bolt_arc.spl", bolt,
          [((-2.7, 3.6, 0), (2.7, 3.6, 0), (lerp(0.12, 0.2, t), 14, 0.35, 2))
           for t in steps(2)])
    # strikes from the clouds down onto each column, wandering across the sky;
    # their bends add up along the way, as a discharge finds its path
    write(folder, "bolt_strike_left.spl", bolt,
          [((lerp(-6, -1, t), 9, -3), (-3.2, 3.8, 0), (0.16, 16, 0.5, 3)) for t in steps(4)])
    write(folder, "bolt_strike_right.spl", bolt,
          [((lerp(5, 0, t), 9, -3), (3.2, 3.8, 0), (0.16, 16, 0.5, 3)) for t in steps(4)])
    write(folder, "bolt_colour.spl", "colour: red green blue",
          [((0.16, 0.22, 0.5),), ((0.26, 0.18, 0.5),), ((0.14, 0.27, 0.5),)])

    # 48-64: the climax, the knot crowned by a ring of gems in a coil of sparks
    crown(folder)

    # 64-72: sparks rising over the credits, seen from a still camera
    write(folder, "cam_still.spl", cam, [camera((0, 0, 10), (0, 0, 0))] * 2)
    for name, phase, x0 in (("sparks_a.spl", 0.0, -4.5), ("sparks_b.spl", 2.1, 0.0),
                            ("sparks_c.spl", 4.2, 4.5)):
        write(folder, name, "emitter path: xyz",
              [((x0 + 1.6 * math.sin(t * 7 + phase), lerp(-4.5, 1.0, t), 1.0 * math.cos(t * 5 + phase)),)
               for t in steps(16)])


if __name__ == "__main__":
    main()
