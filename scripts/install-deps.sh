#!/bin/sh
# Installs the Debian packages that building, playing and testing need;
# with the argument "fuzz", also those of the fuzz targets (clang, libFuzzer).
# Quiet and quick when everything is already there.
set -e

PACKAGES="build-essential cmake pkg-config
libsdl1.2-dev libsdl-image1.2-dev libjpeg-dev libsdl-mixer1.2-dev libsndfile1-dev libmpg123-dev libsoxr-dev
libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
libgtest-dev libgmock-dev libbenchmark-dev lib3ds-dev
xvfb xauth xdotool vorbis-tools
imagemagick libstb-dev ffmpeg"
[ "$1" = fuzz ] && PACKAGES="$PACKAGES clang libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
