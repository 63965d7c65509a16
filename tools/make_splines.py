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

    # 8-16 and 48-56: the flights around the glass sculpture
    write(folder, "glass.spl", "quietglass camera: location xyz, angles xyz, target xyz",
          [((lerp(3.0, 1.7, t) * math.sin(a), lerp(1.0, 0.1, t), lerp(3.0, 1.7, t) * math.cos(a)),
            (0, 0, 0), (0, 0, 0))
           for t in steps(8) for a in [lerp(-0.6, 2.4, t)]])
    write(folder, "glass_swoop.spl", "quietglass camera: location xyz, angles xyz, target xyz",
          [((lerp(1.5, 2.6, t) * math.sin(a), lerp(-1.2, 0.9, t), lerp(1.5, 2.6, t) * math.cos(a)),
            (0, 0, 0), (0, 0, 0))
           for t in steps(6) for a in [lerp(4.0, 2.2, t)]])
    write(folder, "glass_close.spl", "quietglass camera: location xyz, angles xyz, target xyz",
          [((lerp(1.9, 3.0, t) * math.sin(a), lerp(-0.5, 0.8, t), lerp(1.9, 3.0, t) * math.cos(a)),
            (0, 0, 0), (0, 0, 0))
           for t in steps(8) for a in [lerp(3.0, 6.0, t)]])

    # 16-24: looking down the tunnel
    write(folder, "cam_tunnel.spl", cam,
          [camera((0.3 * math.sin(t * 5), 0.3 * math.cos(t * 4), 0),
                  (6 * math.sin(t * 3), 4 * math.sin(t * 2.2), -60), 75)
           for t in steps(8)])
    write(folder, "ring_place.spl", tr,
          [transform(0.014, (0, 0, 140 * t), (0, 0, lerp(-2, 5, t))) for t in steps(4)])
    write(folder, "ring_step.spl", tr,
          [transform(1, (0, 0, lerp(4, 14, t)), (lerp(0, 6, t), 0, -50)) for t in steps(4)])
    write(folder, "ring_colour.spl", "colour: red green blue alpha",
          [((0.2, 0.9, 1.0, 0.65),), ((0.9, 0.3, 1.0, 0.65),), ((1.0, 0.75, 0.3, 0.65),),
           ((0.3, 1.0, 0.8, 0.65),)])
    write(folder, "helix_start.spl", "first particle: xyz",
          [((0.8 * math.sin(t * 4), -5.2, -7 + 0.8 * math.cos(t * 3)),) for t in steps(8)])
    write(folder, "helix_step.spl", "step: length, azimuth, elevation (degrees), half size",
          [((0.1, lerp(4.5, 7.5, t), 0.2, lerp(0.1, 0.14, t)),) for t in steps(4)])
    write(folder, "helix_colour.spl", "colour: red green blue alpha",
          [((1.0, 0.75, 0.3, 0.45),), ((1.0, 0.45, 0.8, 0.5),), ((0.5, 0.9, 1.0, 0.5),)])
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

    # 40-48: lightning between two columns
    write(folder, "cam_rays.spl", cam,
          [camera((lerp(-1.0, 1.5, t), lerp(1.2, 2.4, t), lerp(9.5, 7.5, t)), (0, 1.0, 0), 60)
           for t in steps(4)])
    write(folder, "column_left.spl", tr, [transform(1, (0, 0, 0), (-3.2, 0, 0))] * 2)
    write(folder, "column_right.spl", tr, [transform(1, (0, 0, 0), (3.2, 0, 0))] * 2)
    write(folder, "column_spin.spl", tr,
          [transform(1.1, (0, 90 * t, 0), (0, 0, 0)) for t in steps(2)])
    bolt = "bolt: start xyz, end xyz, amplitude, glow, chance of a new shape, rays per frame"
    write(folder, "bolt_arc.spl", bolt,
          [((-2.6, 3.2, 0), (2.6, 3.2, 0), (lerp(0.3, 0.55, t), 4, 0.15, 2))
           for t in steps(2)])
    write(folder, "bolt_strike.spl", bolt,
          [((lerp(-3, 3, t), 8, -2), (lerp(0.5, -0.5, t), 3.2, 0), (0.5, 4, 0.3, 1)) for t in steps(4)])
    write(folder, "bolt_colour.spl", "colour: red green blue",
          [((0.55, 0.75, 1.0),), ((0.8, 0.6, 1.0),), ((0.55, 0.9, 1.0),)])

    # 48-57: the finale, comets around the glass sculpture
    comets(folder, "comet_glass_a.spl", "comet_glass_b.spl", 1.1)

    # 56-60: sparks rising over the credits, seen from a still camera
    write(folder, "cam_still.spl", cam, [camera((0, 0, 10), (0, 0, 0))] * 2)
    write(folder, "sparks.spl", "emitter path: xyz",
          [((7 * math.sin(t * 9), -3.5 + 0.5 * math.sin(t * 13), 1.5 * math.cos(t * 7)),)
           for t in steps(24)])


if __name__ == "__main__":
    main()
