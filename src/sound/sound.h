/*
 * sound.h - the demo's sound layer: music streams played by a mixer thread.
 */
#ifndef DEMO_SOUND_SOUND_H
#define DEMO_SOUND_SOUND_H

void sound_init(void);
void sound_end(void);
float sound_cpu(void);
int sound_channels(void);
const char *FMOD_ErrorString(int code);

#endif
