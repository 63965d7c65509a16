/*
 * file.cpp - regular files in, scratch files out (see file.h).
 */
#include "resources/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Scratch names tried before giving up: a clash past the first means
 * something is planted there. */
#define SCRATCH_ATTEMPTS 100

/* ---------------------------------------------------------------------------
 * Reading
 * ------------------------------------------------------------------------- */

void (*file_readHook)(const char *path);

int file_openRegular(const char *path, size_t *size) {
    if (file_readHook)
        file_readHook(path);
    int fd;
    do
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        (uint64_t)info.st_size > (uint64_t)SIZE_MAX / 2) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Clears O_NONBLOCK again so that later reads wait for data. If fcntl cannot read the flags,
    // the descriptor keeps them unchanged.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = (size_t)info.st_size;
    return fd;
}

/* Reads up to `size` bytes, fewer only at the file's end; -1 on an error. */
static ssize_t read_upTo(int fd, unsigned char *into, size_t size) {
    // read() may return fewer bytes than asked, so this loops until `size` bytes arrive or the
    // file ends, retrying on EINTR. The count fits in ssize_t because file_openRegular refuses
    // sizes above SIZE_MAX / 2.
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += (size_t)got;
    }
    return (ssize_t)done;
}

namespace {

// The fopencookie context for a stream from file_open. It owns the descriptor and is freed by
// bounded_close.
struct BoundedFile {
    int fd;
    size_t left; /* bytes the file still had at open */
};

} // namespace

static ssize_t bounded_read(void *cookie, char *into, size_t size) {
    BoundedFile *file = (BoundedFile *)cookie;
    // Caps each read at the size seen at open, so a growing file still ends there. Once `left` is
    // 0, the read returns 0, which the stream takes as end of file.
    if (size > file->left)
        size = file->left;
    ssize_t got = read_upTo(file->fd, (unsigned char *)into, size);
    if (got > 0)
        file->left -= (size_t)got;
    return got;
}

static int bounded_close(void *cookie) {
    BoundedFile *file = (BoundedFile *)cookie;
    // Closes the descriptor before freeing the cookie, and hands close()'s result back to fclose.
    int result = close(file->fd);
    free(file);
    return result;
}

FILE *file_open(const char *path) {
    size_t size;
    int fd = file_openRegular(path, &size);
    if (fd < 0)
        return NULL;
    BoundedFile *cookie = (BoundedFile *)malloc(sizeof(BoundedFile));
    if (!cookie) {
        close(fd);
        errno = ENOMEM;
        return NULL;
    }
    cookie->fd = fd;
    cookie->left = size;
    // The write and seek hooks are NULL, so the stream can only be read forward.
    cookie_io_functions_t io = {bounded_read, NULL, NULL, bounded_close};
    FILE *stream = fopencookie(cookie, "r", io);
    // The cookie was never handed to a stream, so the descriptor and block are released here.
    if (!stream) {
        close(fd);
        free(cookie);
    }
    return stream;
}

unsigned char *file_readAll(const char *path, size_t *size, size_t maxSize) {
    size_t length;
    int fd = file_openRegular(path, &length);
    if (fd < 0)
        return NULL;
    if (length > maxSize) {
        close(fd);
        errno = EFBIG;
        return NULL;
    }
    // Asks for at least one byte, so an empty file still gets a non-NULL block and is told apart
    // from a failure.
    unsigned char *bytes = (unsigned char *)malloc(length ? length : 1);
    if (!bytes) {
        close(fd);
        errno = ENOMEM;
        return NULL;
    }
    ssize_t got = read_upTo(fd, bytes, length);
    // The error is kept before close(), which may change errno. A short read, as when a 100-byte
    // file gives only 60 bytes, reports EIO.
    int error = got < 0 ? errno : EIO;
    close(fd);
    if (got != (ssize_t)length) {
        free(bytes);
        errno = error;
        return NULL;
    }
    *size = length;
    return bytes;
}

/* ---------------------------------------------------------------------------
 * Writing
 * ------------------------------------------------------------------------- */

bool file_scratchName(const char *path, const char *tag, bool keepExtension, int attempt, char *out,
                      size_t size) {
    // `stem` is where the tag is inserted: at the end unless an extension is kept.
    size_t length = strlen(path), stem = length;
    if (keepExtension) {
        const char *slash = strrchr(path, '/');
        const char *name = slash ? slash + 1 : path;
        const char *dot = strrchr(name, '.');
        // Searching only after the last slash ignores dots in directory names. `dot != name`
        // leaves a name such as ".rc" without an extension.
        if (dot && dot != name)
            stem = (size_t)(dot - path);
    }
    char count[16] = "";
    if (attempt > 0)
        snprintf(count, sizeof count, "-%d", attempt);
    int written = snprintf(out, size, "%.*s%s%s%s", (int)stem, path, tag, count, path + stem);
    // snprintf returns the length it needed, so a value of `size` or more means the name was cut.
    return written >= 0 && (size_t)written < size;
}

int file_createNew(const char *path) {
    int fd;
    // With O_EXCL and O_NOFOLLOW, any existing entry, including a link, fails the open. The mode
    // 0666 is then narrowed by the umask.
    do
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int file_createScratch(const char *path, const char *tag, bool keepExtension, char *scratch,
                       size_t size) {
    for (int attempt = 0; attempt < SCRATCH_ATTEMPTS; attempt++) {
        if (!file_scratchName(path, tag, keepExtension, attempt, scratch, size)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = file_createNew(scratch);
        // Only a taken name (EEXIST) moves on to the next attempt. Any other error is returned at
        // once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int file_commit(const char *scratch, const char *path) {
    if (rename(scratch, path) == 0)
        return 0;
    // errno is saved first because unlink may overwrite it; the unlink leaves no scratch file
    // behind.
    int error = errno;
    unlink(scratch);
    return error;
}
