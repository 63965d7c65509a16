/* Placeholder: the sound layer is being written. */
#include "sound/sound.h"

void sound_init(void) {}
void sound_end(void) {}
float sound_cpu(void) { return 0.0f; }
int sound_channels(void) { return 0; }
const char *FMOD_ErrorString(int) { return "Unknown error"; }
