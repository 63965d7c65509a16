/*
 * draw3ds.h - the hooks of `genDraw3DS` beyond its five callbacks.
 */
#ifndef DEMO_SECTIONS_DRAW3DS_H
#define DEMO_SECTIONS_DRAW3DS_H

/* The render-time check: the blending codes of params 7 and 8. */
void check_genDraw3DS(void);

#endif
