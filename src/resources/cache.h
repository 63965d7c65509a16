/*
 * cache.h - things made from files (pictures, scenes, splines, music), kept
 * while the file keeps its size and modification time.
 *
 * A reload rebuilds every section, but a file that did not change is not read
 * or decoded again: its thing is found here by kind, path and variant (the
 * settings it was made with). While a reload loads, the demo that plays still
 * uses its things, so every entry carries marks: the demo that plays, the one
 * being loaded, or the whole run (the font, what preloads make). Once the
 * reload is over, the loser's marks go and an entry with none is destroyed.
 */
#ifndef DEMO_RESOURCES_CACHE_H
#define DEMO_RESOURCES_CACHE_H

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

/* What tells a file from its next save: a save by rename is another inode,
 * a save in place changes the size or the time. */
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
};

/* The stamp of the file at `path` (links followed); false when there is none. */
bool file_stamp(const char *path, FileStamp *stamp);

enum CacheUse {
    CACHE_RUN = 1,     /* for the whole run */
    CACHE_PLAYING = 2, /* the demo that plays */
    CACHE_LOADING = 4, /* the demo a load builds */
};

/* The mark that finds and puts give now: CACHE_RUN until a load begins. */
void cache_beginLoad(void);
/* The load is over: its demo plays (`kept`) or is dropped; entries that no
 * demo uses any more are destroyed; finds and puts mark CACHE_RUN again. */
void cache_endLoad(bool kept);

/* The thing made from `path` with `variant`, when the file still has the
 * stamp it had then; it gets the current mark. NULL otherwise (the file
 * changed, is gone, or was never made). */
void *cache_find(const char *kind, const char *path, long variant);
/* Keeps `thing`, made from the file that had `stamp`, under kind, path and
 * variant with the current mark; `destroy` ends it. An entry with the same
 * key made from an older file stays until no demo uses it. */
void cache_put(const char *kind, const char *path, long variant, const FileStamp &stamp,
               void *thing, void (*destroy)(void *thing));

/* The user that finds and puts note from now on (a section while it loads;
 * NULL: none), and what a reload asks of a user's files. */
void cache_setUser(const void *user);
/* The user for a scope, put back to none at its end (a caught fault too). */
struct CacheUserScope {
    explicit CacheUserScope(const void *who) { cache_setUser(who); }
    ~CacheUserScope() { cache_setUser(NULL); }
    CacheUserScope(const CacheUserScope &) = delete;
    CacheUserScope &operator=(const CacheUserScope &) = delete;
};

/* True when every thing `user` found or put is still the newest of its key
 * and its file had its stamp when the load began: a section built from them
 * is as it would be built now. */
bool cache_userCurrent(const void *user);
/* Gives the things `user` uses the current mark (a section kept as it was). */
void cache_markUser(const void *user);
/* `user` uses nothing any more. */
void cache_dropUser(const void *user);

/* Sets the mark that finds and puts give (a CacheUse) and returns the one
 * before: what a preload makes inside a load is for the whole run. */
unsigned cache_setMark(unsigned mark);

/* The paths of the things kept, once each. */
std::vector<std::string> cache_paths(void);

/* Forgets the entries of `kind` without ending their things: their owner
 * ended them all (the sound layer closing frees every track). */
void cache_forget(const char *kind);

/* Entries kept now, and every entry destroyed: for tests and the soak. */
int cache_count(void);
void cache_clear(void);

#endif
