/* Placeholder: the sound track section is being written. */
#include "sections/sections.h"

void preload_genSound(void) {}
void load_genSound(void) {}
void init_genSound(void) {}
void render_genSound(void) {}
void end_genSound(void) {}
