/*
 * gensound.h - the sound track section's hooks in its registry row
 * (section_types.h): the seek, the section's music and the prefetch.
 */
#ifndef DEMO_SECTIONS_GENSOUND_H
#define DEMO_SECTIONS_GENSOUND_H

/* After a seek to demo time `t` (every track stopped): plays the music of the
 * sections that began before `t` and have already ended, from `t` minus
 * their start, as a play-through would still be playing it; silent where the
 * music is over. Running sections get their music from their init. */
void seek_genSound(float t);
/* A late start past the music's end stops a play at the section's init:
 * the check finds it first. */
void check_genSound(void);

/* The decoded track of a genSound section, or null (not loaded, sound off);
 * waits for its decode, and a decode that failed stops the demo with the
 * message its load gave before decoding moved off the main thread. */
struct SoundStream *genSound_stream(const struct Section *section);

/* Before the window opens: reads mySection's music file and starts decoding
 * it, when both go without a fault (else nothing; load meets the fault). */
void prefetch_genSound(void);

#endif
