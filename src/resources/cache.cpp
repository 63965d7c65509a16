/*
 * cache.cpp - things made from files (see cache.h).
 */
#include "resources/cache.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// False for a NULL path, a failed stat, or anything but a regular file; the modification time is
// kept to the nanosecond.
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

// Every field must match, nanoseconds included, so a save in place within the same second with the
// same size is told apart only by those nanoseconds.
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
    // An OR of CacheUse bits; an entry whose marks reach zero is destroyed by the next sweep.
    unsigned marks;
    bool current; /* the newest thing of its key: the one finds give */
    bool fresh;   /* its file kept its stamp when the load began */
    // The reverse of byUser: sweep and cache_forget remove an entry from every listed user's
    // vector, so the two must stay in step.
    std::unordered_set<const void *> users;
};

/* A handful to a few hundred entries, kept in the order they were made, so
 * that they are destroyed newest first; each user's entries are indexed,
 * since a demo of hundreds of sections asks after every one of them. */
static std::vector<std::unique_ptr<CacheEntry>> entries;
static std::unordered_map<const void *, std::vector<CacheEntry *>> byUser;
static unsigned mark = CACHE_RUN;
static const void *user;

// The set insert succeeds only the first time, so an entry appears once in a user's list however
// often that user finds it.
static void note_user(CacheEntry *entry) {
    if (user && entry->users.insert(user).second)
        byUser[user].push_back(entry);
}

// A linear scan over current entries only; there is at most one per key, since cache_put clears
// the older one's flag.
static CacheEntry *current_entry(const char *kind, const char *path, long variant) {
    for (const std::unique_ptr<CacheEntry> &entry : entries)
        if (entry->current && entry->variant == variant && entry->kind == kind &&
            entry->path == path)
            return entry.get();
    return NULL;
}

// A changed or vanished file gives NULL but leaves the entry current, so the caller's following
// cache_put is what supersedes it.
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
    // The older entry keeps its marks, so the demo that plays goes on using it until a sweep finds
    // it unmarked.
    CacheEntry *older = current_entry(kind, path, variant);
    if (older)
        older->current = false;
    entries.emplace_back(new CacheEntry{kind, path, variant, stamp, thing, destroy, mark, true,
                                        true, {}});
    note_user(entries.back().get());
}

void cache_setUser(const void *who) {
    user = who;
}

// A user never noted has no list and counts as current.
bool cache_userCurrent(const void *who) {
    auto used = byUser.find(who);
    if (used == byUser.end())
        return true;
    for (const CacheEntry *entry : used->second)
        if (!entry->current || !entry->fresh)
            return false;
    return true;
}

void cache_markUser(const void *who) {
    auto used = byUser.find(who);
    if (used != byUser.end())
        for (CacheEntry *entry : used->second)
            entry->marks |= mark;
}

// The entries keep their marks; only the link to this user goes.
void cache_dropUser(const void *who) {
    auto used = byUser.find(who);
    if (used == byUser.end())
        return;
    for (CacheEntry *entry : used->second)
        entry->users.erase(who);
    byUser.erase(used);
}

/* Destroys the entries without a mark, newest first. */
static void sweep(void) {
    std::vector<std::unique_ptr<CacheEntry>> gone;
    // Walking backwards keeps the lower indices valid while erasing, and fills `gone` newest
    // first, the order the destroy calls then follow.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->marks)
            continue;
        CacheEntry *entry = entries[i].get();
        for (const void *who : entry->users) {
            std::vector<CacheEntry *> &list = byUser[who];
            list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        }
        gone.push_back(std::move(entries[i]));
        entries.erase(entries.begin() + (long)i);
    }
    for (const std::unique_ptr<CacheEntry> &entry : gone)
        if (entry->destroy)
            entry->destroy(entry->thing);
}

void cache_beginLoad(void) {
    for (const std::unique_ptr<CacheEntry> &entry : entries) {
        // A LOADING bit left by an earlier load is cleared, and freshness is judged against the
        // file as it stands now.
        entry->marks &= ~(unsigned)CACHE_LOADING;
        FileStamp stamp;
        entry->fresh = file_stamp(entry->path.c_str(), &stamp) && same_stamp(stamp, entry->stamp);
    }
    mark = CACHE_LOADING;
}

// Kept: RUN stays, LOADING becomes PLAYING, the old PLAYING goes; marks 6 become 2, marks 2 become
// 0 and are destroyed, marks 3 become 1. Dropped: only LOADING goes, so marks 4 become 0.
void cache_endLoad(bool kept) {
    for (const std::unique_ptr<CacheEntry> &entry : entries) {
        if (kept)
            entry->marks =
                (entry->marks & CACHE_RUN) | ((entry->marks & CACHE_LOADING) ? CACHE_PLAYING : 0);
        else
            entry->marks &= ~(unsigned)CACHE_LOADING;
    }
    mark = CACHE_RUN;
    sweep();
}

// The caller restores the returned mark when its preload ends.
unsigned cache_setMark(unsigned next) {
    unsigned before = mark;
    mark = next;
    return before;
}

// Paths come in the entries' order, one per path, whatever the kind or variant.
std::vector<std::string> cache_paths(void) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const std::unique_ptr<CacheEntry> &entry : entries)
        if (seen.insert(entry->path).second)
            paths.push_back(entry->path);
    return paths;
}

// The destroy function is not called; erasing frees only the entry record itself.
void cache_forget(const char *kind) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->kind != kind)
            continue;
        for (const void *who : entries[i]->users) {
            std::vector<CacheEntry *> &list = byUser[who];
            list.erase(std::remove(list.begin(), list.end(), entries[i].get()), list.end());
        }
        entries.erase(entries.begin() + (long)i);
    }
}

int cache_count(void) {
    return (int)entries.size();
}

// With every mark cleared, the sweep destroys all entries; the mark is reset after the sweep.
void cache_clear(void) {
    for (const std::unique_ptr<CacheEntry> &entry : entries)
        entry->marks = 0;
    sweep();
    mark = CACHE_RUN;
}
