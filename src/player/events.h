/*
 * events.h - the keyboard and the window's events.
 */
#ifndef DEMO_PLAYER_EVENTS_H
#define DEMO_PLAYER_EVENTS_H

union SDL_Event;

/* Acts on one event: Escape and the window's close end the demo, f and t
 * switch the overlays, s takes a screenshot, and while the frame loop runs
 * the transport keys pause, seek and reload. */
int eventHandler(SDL_Event *event);

/* The frame loop runs (the transport keys act) or not. */
void events_setPlaying(bool on);

#endif
