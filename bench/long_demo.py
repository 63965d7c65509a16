#!/usr/bin/env python3
"""A long demo made of a short one: its sections repeated COPIES times in
time, each copy LENGTH seconds after the one before, over one music file that
lasts as long (bench/reload.sh builds it by concatenating the track).

The global lines stay, the [loading] block stays once, one [genSound] block
plays MUSIC to the end; every other block is copied with its start and end
shifted. Comments are left out: they would be copied with the block before
them.

Usage: bench/long_demo.py SCRIPT MUSIC [COPIES [LENGTH]] > long.txt
(defaults: 10 copies of 72 s)
"""
import sys


def blocks(lines):
    """The global lines, then (name, lines) for each block."""
    head, found = [], []
    for line in lines:
        text = line.strip()
        if text.startswith(";"):
            continue
        if text.startswith("["):
            found.append((text, [line]))
        elif found:
            found[-1][1].append(line)
        else:
            head.append(line)
    return head, found


def shifted(lines, by):
    out = []
    for line in lines:
        words = line.split()
        if len(words) == 2 and words[0] in ("start", "end"):
            line = "%s %.10g\n" % (words[0], float(words[1]) + by)
        out.append(line)
    return out


def music_line(line, music, end):
    """A line of the [genSound] block, made to play MUSIC until END."""
    words = line.split()
    if words and words[0] == "end":
        return "end %.10g\n" % end
    if words and words[0] == "string":
        return "string %s\n" % music
    return line


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__.strip().splitlines()[-2])
    script, music = argv[1], argv[2]
    copies = int(argv[3]) if len(argv) > 3 else 10
    length = float(argv[4]) if len(argv) > 4 else 72.0
    with open(script) as f:
        head, found = blocks(f.readlines())
    out = list(head)
    for name, lines in found:
        if name == "[loading]":
            out += lines
    for name, lines in found:
        if name == "[genSound]":
            out += [music_line(line, music, copies * length) for line in lines]
            break
    for k in range(copies):
        for name, lines in found:
            if name not in ("[loading]", "[genSound]"):
                out += shifted(lines, k * length)
    sys.stdout.writelines(out)


if __name__ == "__main__":
    main(sys.argv)
