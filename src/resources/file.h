/*
 * file.h - how the player opens the files it reads and writes.
 *
 * Reading: every file of outside input (script, splines, models, images, the
 * font, the music) goes through file_open or file_readAll. Links are
 * followed, but the file at the end must be a regular file: it is opened
 * without blocking (a FIFO cannot hang the open), checked with fstat before
 * a byte is read, and read no further than the size it had then (a device or
 * a growing file cannot make a read endless). Each reader reports a failure
 * with its own message.
 *
 * Writing: every file the player writes is first created under a fresh
 * scratch name that nothing held before (a planted link there is never
 * followed) and renamed over its final name once it is whole.
 */
#ifndef DEMO_RESOURCES_FILE_H
#define DEMO_RESOURCES_FILE_H

#include <stddef.h>
#include <stdio.h>

/* When set, called with every path a reader is about to open, whether the
 * open then works or not (the check lists the files a script reads). */
extern void (*file_readHook)(const char *path);

/* The open descriptor of the regular file at `path` and its size at open in
 * `size`, or -1 with errno set (EINVAL for something that is not a regular
 * file). The descriptor is blocking again and closes on exec. */
int file_openRegular(const char *path, size_t *size);

/* A read-only stream that ends at the file's size at open; NULL with errno
 * set as file_openRegular does. Close it with fclose. */
FILE *file_open(const char *path);

/* The whole file as it was at open in a block to free(), its length in
 * `size`; NULL with errno set (EFBIG for a file of more than `maxSize` bytes,
 * refused before a byte is read; ENOMEM when the block cannot be had, EIO
 * when the file shrank while read). */
unsigned char *file_readAll(const char *path, size_t *size, size_t maxSize);

/* ---------------------------------------------------------------------------
 * Writing
 * ------------------------------------------------------------------------- */

/* Room for a scratch name. */
#define FILE_SCRATCH_NAME_MAX 4096

/* The scratch name of attempt `attempt` for `path` into `out`: `tag` goes
 * before the extension when `keepExtension` (the encoder guesses the format
 * from it), else at the end; attempts after the first add "-N" to the tag.
 * False when `out` is too small. */
bool file_scratchName(const char *path, const char *tag, bool keepExtension, int attempt, char *out,
                      size_t size);

/* Creates a new scratch file for `path` for writing with O_CREAT | O_EXCL |
 * O_NOFOLLOW, taking the next scratch name while a name is taken. Returns the
 * descriptor with the name in `scratch`, or -1 with errno set. */
int file_createScratch(const char *path, const char *tag, bool keepExtension, char *scratch,
                       size_t size);

/* Creates `path` itself only when nothing, not even a link, is there;
 * the descriptor or -1 with errno set. */
int file_createNew(const char *path);

/* Renames the whole scratch file over `path`; on failure removes the scratch
 * file and returns the error, else 0. */
int file_commit(const char *scratch, const char *path);

#endif
