#!/bin/sh
# make_type_pictures.sh - the small pictures of docs/sections.md, one per
# section type: docs/types/<type>.png.
#
# For each type it writes a script of the type's smallest valid inputs (the
# rows of tests/support/smallest_sections.cpp, with the test fixtures), records
# it with `record 1` under scripts/with-display.sh, takes one recorded frame
# (video/%08d.tga) and scales it to a PNG 240 pixels wide with ImageMagick.
# genSound draws nothing and has no picture.
# A type that draws nothing visible alone (an effect on the frame, a camera)
# is shown over a background picture, and 3D types under a camera.
#
# Run from the repository's root after building the player:
#   cmake --build build -j2 --target demoplayer && tools/make_type_pictures.sh
# PLAYER=path/to/demoplayer picks another player; TYPES="genCamera gen3DRay"
# makes some pictures only.
set -eu

root=$(pwd)
player=${PLAYER:-$root/build/demoplayer}
fix=$root/tests/fixtures
out=$root/docs/types
[ -x "$player" ] || { echo "make_type_pictures: no player at $player" >&2; exit 1; }
[ -d "$fix" ] || { echo "make_type_pictures: run from the repository's root" >&2; exit 1; }
mkdir -p "$out"

# The tests' picture is rgb24.tga; its 32-bit twin is used here, as the
# 24-bit one drawn stretched showed its lower row black in these pictures.
image=$fix/images/rgba32.tga
transform=$fix/splines/transform9.spl
camera=$fix/splines/camera12.spl
ray=$fix/splines/ray10.spl
colour=$fix/splines/colour4.spl

# What a type needs to be seen. A picture: the background, laid under a type
# that changes the frame. The camera: the view a 3D type draws in.
backdrop="[genBackground]
start 0
end 4
layer 1
param 1 1 8 9 7 0 0
string data/show/nebula.jpg
"
view="[genCamera]
start 0
end 4
layer 2
spline $camera
"

# Prints the type's smallest inputs (param, string and spline lines).
smallest() {
    case $1 in
    loading) printf 'param 1 1 1 1\nstring %s\nstring %s\n' "$image" "$image" ;;
    quietglass) printf 'spline %s\n' "$camera" ;;
    efxBlackWhite) printf 'param 0 1\n' ;;
    efxFader) printf 'param 0 0 0 0 1 1 1 1\n' ;;
    efxInverse) ;;
    efxRadialBlur) printf 'param 2 0.5 0.1 0.5 0.1 0.5 0.5 0.5 0.5\n' ;;
    efxRenderMesh) printf 'param 4 0.5 0.9 0 0\n' ;;
    efxRepeat) printf 'param 0.5 0.3 0 0 1\nstring efxBlackWhite\n' ;;
    gen3Dimage) printf 'param 1 1 8 9 7 0 0\nstring %s\nspline %s\n' "$image" "$transform" ;;
    gen3DRay) printf 'param 0 3\nspline %s\nspline %s\n' "$ray" "$colour" ;;
    genBackground) printf 'param 1 1 8 9 7 0 0\nstring %s\n' "$image" ;;
    genDraw3DS) printf 'param 1 0 1 1 1 0 1 -1\nstring Mixed\nstring %s/3ds/\nstring scene.3ds\nspline %s\n' "$fix" "$transform" ;;
    gen3Dmatrix) printf 'param 2 -1\nstring %s\nstring %s/3ds/\nstring scene.3ds\nstring Environment\nspline %s\nspline %s\n' "$image" "$fix" "$transform" "$transform" ;;
    genCamera) printf 'spline %s\n' "$camera" ;;
    genImageMatrix) printf 'param 2\nstring %s\nspline %s\nspline %s\nspline %s\n' "$image" "$transform" "$transform" "$colour" ;;
    genParticleMatrix) printf 'param 3\nstring %s\nspline %s\nspline %s\nspline %s\n' "$image" "$transform" "$colour" "$colour" ;;
    genMacroBox) printf 'param 2 0 1\nstring %s\n' "$image" ;;
    genParticletex) printf 'string %s\nstring %s\nparam 0.1 0.05 3 0 0 0 0 1\n' "$image" "$image" ;;
    genPathway) printf 'param 10 0.5 1 1 1\nstring %s\nspline %s\n' "$image" "$transform" ;;
    esac
}

# Prints the inputs the picture shows: the smallest ones, except where they
# show too little (a few triangles, six particles, a ray of two bends, a
# picture of 3 x 2 pixels stretched over the frame): there the default demo's
# pictures, models and paths, or a longer ray.
shown() {
    case $1 in
    loading) printf 'param 1 0.55 0.1 1\nstring data/images/loading_back.tga\nstring data/images/loading_front.tga\n' ;;
    genBackground) printf 'param 1 1 8 9 7 0 0\nstring data/show/dusk.jpg\n' ;;
    efxRadialBlur) printf 'param 5 0.25 0.02 0.25 0.02 0.5 0.5 0.5 0.5\n' ;;
    gen3DRay) printf 'param 1 40\nspline %s\nspline %s\n' "$work/ray.spl" "$colour" ;;
    genDraw3DS) printf 'param 1 0 1 1 1 1 1 -1 0\nstring Environment\nstring data/3ds/\nstring knot.3ds\nstring data/show/dusk.jpg\nspline data/splines/knot.spl\n' ;;
    gen3Dmatrix) printf 'param 12 -1 0 1 1 1 0\nstring data/show/dusk.jpg\nstring data/3ds/\nstring gem.3ds\nstring Environment\nspline %s\nspline %s\n' "$work/place.spl" "$work/step.spl" ;;
    genMacroBox) printf 'param 3 0.9 0.9\nstring data/show/stars.jpg\n' ;;
    genParticletex) printf 'param 0.03 0.11 10 0 0 0 1 1\nstring data/show/title_dots.tga\nstring data/show/flare.tga\n' ;;
    genPathway) printf 'param 50 0.14 1 0.35 0.8\nstring data/show/flare.tga\nspline data/show/comet_a.spl\n' ;;
    *) smallest "$1" ;;
    esac
}

# Prints what the type is shown with: "backdrop", "view" or nothing.
setting() {
    case $1 in
    efx*) echo backdrop ;;
    gen3Dimage | gen3DRay | genDraw3DS | gen3Dmatrix | genImageMatrix | genParticleMatrix | \
        genMacroBox | genParticletex | genPathway) echo view ;;
    esac
}

# Prints what a type that draws nothing itself is shown under: the camera's
# view of a model in lines.
above() {
    case $1 in
    genCamera) printf '[genDraw3DS]\nstart 0\nend 2\nlayer 6\nparam 1.5 1 0.4 0.9 1 1 1 -1 0\nstring Wireframe\nstring data/3ds/\nstring knot.3ds\nspline data/splines/knot.spl\n' ;;
    esac
}

# Prints the recorded frame a type is shown at: 1.5 s, when every type has run
# for a while; a repeat at 1.7 s, inside a run; the gathering picture at 1.9 s,
# nearly whole.
frame() {
    case $1 in
    efxRepeat) echo 00000017 ;;
    genParticletex) echo 00000019 ;;
    *) echo 00000015 ;;
    esac
}

all="loading quietglass efxBlackWhite efxFader efxInverse efxRadialBlur efxRenderMesh
efxRepeat gen3Dimage gen3DRay genBackground genDraw3DS gen3Dmatrix genCamera
genImageMatrix genParticleMatrix genMacroBox genParticletex genPathway"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$root/data" "$work/data"
# A ray across the view; a chain of gems turning a little more at each copy.
printf -- '-4 -1.5 0 4 1.5 0 0.4 4 0.3 3\n-4 1.5 0 4 -1.5 0 0.4 4 0.3 3\n' >"$work/ray.spl"
printf -- '0.6 0.6 0.6 0 0 0 0 -1.4 0\n0.6 0.6 0.6 0 0 0 0 -1.4 0\n' >"$work/place.spl"
printf -- '1 1 1 0 0 30 1.2 0 0\n1 1 1 0 0 30 1.2 0 0\n' >"$work/step.spl"

for type in ${TYPES:-$all}; do
    rm -rf "$work/video" && mkdir "$work/video"
    {
        printf 'gl_fullscreen 0\ngl_width 640\ngl_height 480\n'
        printf 'gl_rttWidth 480\ngl_rttHeight 270\n'
        printf 'sound 0\nrecord 1\nrecord_fps 10\ndemo_end 2\n\n'
        # Every script opens with a loading screen; shown alone, it stays on.
        loading_end=0.1
        [ "$type" = loading ] && loading_end=2
        printf '[loading]\nstart 0\nend %s\nlayer 0\n' "$loading_end"
        if [ "$type" = loading ]; then shown loading; else smallest loading; fi
        case $(setting "$type") in
        backdrop) printf '%s' "$backdrop" ;;
        view) printf '%s' "$view" ;;
        esac
        [ "$type" = loading ] || {
            printf '[%s]\nstart 0\nend 2\nlayer 5\n' "$type"
            shown "$type"
            above "$type"
        }
    } >"$work/script.txt"
    (cd "$work" && "$root/scripts/with-display.sh" "$player" script.txt >/dev/null) ||
        { echo "make_type_pictures: $type did not play" >&2; exit 1; }
    # The frames are stored from the bottom row up, as the TGA header says.
    convert "$work/video/$(frame "$type").tga" -auto-orient -resize 240x "$out/$type.png"
    echo "docs/types/$type.png"
done
