/*
 * events.cpp - the keyboard and the window's events: the authors' keys
 * (overlays, screenshot), the transport (transport.cpp: pause, seek, jumps,
 * frame steps) and the reload (reload.cpp), bound here.
 */
#include "player/events.h"

#include "kernel/demo.h"
#include "kernel/reload.h"
#include "kernel/transport.h"
#include "output/capture.h"

#include <SDL.h>
#include <stdio.h>

static bool playing; /* the frame loop runs: loading is over */

void events_setPlaying(bool on) {
    playing = on;
}

/* The transport keys, while playing; the fixed recording clock ignores them. */
static void transport_key(int code) {
    if (!playing || !dkernel_transportAllowed())
        return;
    switch (code) {
    case SDLK_p:
        dkernel_setPaused(!demoSystem.paused);
        break;
    case SDLK_RIGHT:
        dkernel_seek(demoSystem.runTime + 1.0f);
        break;
    case SDLK_LEFT:
        dkernel_seek(demoSystem.runTime - 1.0f);
        break;
    case SDLK_UP:
        dkernel_seek(demoSystem.runTime + 10.0f);
        break;
    case SDLK_DOWN:
        dkernel_seek(demoSystem.runTime - 10.0f);
        break;
    case SDLK_HOME:
        dkernel_seek(demoSystem.demo_start);
        break;
    case SDLK_PAGEDOWN:
        dkernel_jumpBoundary(1);
        break;
    case SDLK_PAGEUP:
        dkernel_jumpBoundary(-1);
        break;
    case SDLK_PERIOD:
        dkernel_stepFrame(1);
        break;
    case SDLK_COMMA:
        dkernel_stepFrame(-1);
        break;
    case SDLK_RIGHTBRACKET:
        dkernel_jumpBar(1);
        break;
    case SDLK_LEFTBRACKET:
        dkernel_jumpBar(-1);
        break;
    case SDLK_r:
        dkernel_reload();
        break;
    default:
        break;
    }
}

int eventHandler(SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN: {
        int code = event->key.keysym.sym;
        switch (code) {
        case SDLK_ESCAPE:
            demoSystem.exitDemo = 1;
            break;
        case SDLK_f:
            demoSystem.timing = 0;
            demoSystem.fps ^= 1;
            break;
        case SDLK_t:
            demoSystem.fps = 0;
            demoSystem.timing ^= 1;
            printf("Current time: %f\n", demoSystem.runTime);
            fflush(stdout);
            break;
        case SDLK_s:
            gldrv_screenshot();
            break;
        default:
            transport_key(code);
            break;
        }
        /* Keypad, arrows and function keys lie beyond the table: ignored. */
        if (code >= 0 && code < DEMO_KEY_COUNT)
            demoSystem.keys[code] = 1;
        break;
    }
    case SDL_KEYUP: {
        int code = event->key.keysym.sym;
        if (code >= 0 && code < DEMO_KEY_COUNT)
            demoSystem.keys[code] = 0;
        break;
    }
    case SDL_QUIT:
        demoSystem.exitDemo = 1;
        break;
    default:
        break;
    }
    return 0;
}
