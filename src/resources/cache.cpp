/*
 * cache.cpp - things made from files (see cache.h).
 */
#include "resources/cache.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

bool file_stamp(const char *path, FileStamp *stamp) {
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp->device = info.st_dev;
    stamp->inode = info.st_ino;
    stamp->size = info.st_size;
    stamp->modified = info.st_mtim;
    return true;
}

static bool same_stamp(const FileStamp &a, const FileStamp &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

struct CacheEntry {
    std::string kind;
    std::string path;
    long variant;
    FileStamp stamp;
    void *thing;
    void (*destroy)(void *thing);
    unsigned marks;
    bool current; /* the newest thing of its key: the one finds give */
    std::vector<const void *> users;
};

/* A handful to a few hundred entries: a list is quick enough, and it keeps
 * the order things were made in, so they are destroyed newest first. */
static std::vector<CacheEntry> entries;
static unsigned mark = CACHE_RUN;
static const void *user;

static void note_user(CacheEntry *entry) {
    if (user && std::find(entry->users.begin(), entry->users.end(), user) == entry->users.end())
        entry->users.push_back(user);
}

static bool used_by(const CacheEntry &entry, const void *who) {
    return std::find(entry.users.begin(), entry.users.end(), who) != entry.users.end();
}

static CacheEntry *current_entry(const char *kind, const char *path, long variant) {
    for (CacheEntry &entry : entries)
        if (entry.current && entry.variant == variant && entry.kind == kind && entry.path == path)
            return &entry;
    return NULL;
}

void *cache_find(const char *kind, const char *path, long variant) {
    CacheEntry *entry = current_entry(kind, path, variant);
    FileStamp stamp;
    if (!entry || !file_stamp(path, &stamp) || !same_stamp(stamp, entry->stamp))
        return NULL;
    entry->marks |= mark;
    note_user(entry);
    return entry->thing;
}

void cache_put(const char *kind, const char *path, long variant, const FileStamp &stamp,
               void *thing, void (*destroy)(void *thing)) {
    CacheEntry *older = current_entry(kind, path, variant);
    if (older)
        older->current = false;
    entries.push_back(CacheEntry{kind, path, variant, stamp, thing, destroy, mark, true, {}});
    note_user(&entries.back());
}

void cache_setUser(const void *who) {
    user = who;
}

bool cache_userCurrent(const void *who) {
    for (const CacheEntry &entry : entries) {
        if (!used_by(entry, who))
            continue;
        FileStamp stamp;
        if (!entry.current || !file_stamp(entry.path.c_str(), &stamp) ||
            !same_stamp(stamp, entry.stamp))
            return false;
    }
    return true;
}

void cache_markUser(const void *who) {
    for (CacheEntry &entry : entries)
        if (used_by(entry, who))
            entry.marks |= mark;
}

void cache_dropUser(const void *who) {
    for (CacheEntry &entry : entries)
        entry.users.erase(std::remove(entry.users.begin(), entry.users.end(), who),
                          entry.users.end());
}

/* Destroys the entries without a mark, newest first. */
static void sweep(void) {
    std::vector<CacheEntry> gone;
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].marks)
            continue;
        gone.push_back(entries[i]);
        entries.erase(entries.begin() + (long)i);
    }
    for (const CacheEntry &entry : gone)
        if (entry.destroy)
            entry.destroy(entry.thing);
}

void cache_beginLoad(void) {
    for (CacheEntry &entry : entries)
        entry.marks &= ~(unsigned)CACHE_LOADING;
    mark = CACHE_LOADING;
}

void cache_endLoad(bool kept) {
    for (CacheEntry &entry : entries) {
        if (kept)
            entry.marks =
                (entry.marks & CACHE_RUN) | ((entry.marks & CACHE_LOADING) ? CACHE_PLAYING : 0);
        else
            entry.marks &= ~(unsigned)CACHE_LOADING;
    }
    mark = CACHE_RUN;
    sweep();
}

unsigned cache_setMark(unsigned next) {
    unsigned before = mark;
    mark = next;
    return before;
}

std::vector<std::string> cache_paths(void) {
    std::vector<std::string> paths;
    for (const CacheEntry &entry : entries)
        if (std::find(paths.begin(), paths.end(), entry.path) == paths.end())
            paths.push_back(entry.path);
    return paths;
}

void cache_forget(const char *kind) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [kind](const CacheEntry &entry) { return entry.kind == kind; }),
                  entries.end());
}

int cache_count(void) {
    return (int)entries.size();
}

void cache_clear(void) {
    for (CacheEntry &entry : entries)
        entry.marks = 0;
    sweep();
    mark = CACHE_RUN;
}
