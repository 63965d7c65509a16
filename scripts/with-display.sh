#!/bin/sh
# Runs a command with an X display: the user's own when there is one, else a
# virtual X server deep enough for OpenGL. A machine with no display usually has
# no sound card either, so the mixer then writes to SDL's silent output.
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# A start number of our own keeps parallel runs off each other's servers.
# -noreset: the server would otherwise reset when a test program disconnects
# and refuse the next one for a moment ("Couldn't open X11 display").
exec xvfb-run -a -n $(( $$ % 400 + 100 )) -s "-screen 0 1280x1024x24 -noreset" "$@"
