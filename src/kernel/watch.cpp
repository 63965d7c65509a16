/*
 * watch.cpp - inotify on the folders of the demo's files (see watch.h).
 *
 * A folder is known by its watch descriptor: inotify gives the same one to
 * every spelling of a folder ("data", "./data", "x/../data"), so the names
 * of one folder gather under one descriptor, and adding a folder watched
 * already keeps its watch and the events queued on it.
 */
#include "kernel/watch.h"

#include <SDL.h>
#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#define WATCH_QUIET_MS 300 /* writes in place count once nothing changed for this long */

#define WATCH_EVENTS                                                                               \
    (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)

struct WatchedName {
    std::string name;
    bool gone; /* deleted or moved away: its next full write is a complete save */
};

struct WatchedFolder {
    int wd;
    std::vector<WatchedName> names;
};

static int watchFd = -1;
static std::vector<WatchedFolder> folders;
static bool saved;         /* a complete save is pending: answer at once */
static bool written;       /* writes in place are pending: answer once quiet */
static uint32_t writtenAt; /* the last of them */

static uint32_t watch_sdlTicks(void) {
    return SDL_GetTicks();
}
uint32_t (*watch_ticks)(void) = watch_sdlTicks;

static WatchedFolder *folder_of(int wd) {
    for (WatchedFolder &folder : folders)
        if (folder.wd == wd)
            return &folder;
    return NULL;
}

static WatchedName *name_in(WatchedFolder *folder, const char *name) {
    if (folder)
        for (WatchedName &known : folder->names)
            if (known.name == name)
                return &known;
    return NULL;
}

static void note_write(void) {
    written = true;
    writtenAt = watch_ticks();
}

static void take_event(const struct inotify_event *event) {
    if (event->mask & IN_Q_OVERFLOW) {
        note_write(); /* events were lost: one of them may have been a save */
        return;
    }
    if (event->mask & IN_IGNORED) {
        /* the folder is gone; a folder made again under its name gets a new
         * watch from the next list */
        for (size_t i = 0; i < folders.size(); i++)
            if (folders[i].wd == event->wd) {
                folders.erase(folders.begin() + (long)i);
                break;
            }
        return;
    }
    if (event->len == 0 || (event->mask & IN_ISDIR))
        return;
    WatchedName *name = name_in(folder_of(event->wd), event->name);
    if (!name)
        return;
    if (event->mask & IN_MOVED_TO) {
        saved = true;
        name->gone = false;
    } else if ((event->mask & IN_CLOSE_WRITE) && name->gone) {
        saved = true;
        name->gone = false;
    } else {
        if (event->mask & (IN_DELETE | IN_MOVED_FROM))
            name->gone = true;
        note_write();
    }
}

/* Every queued event, matched against the names watched now. */
static void drain(void) {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t size = read(watchFd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (char *p = buffer; p < buffer + size;) {
            const struct inotify_event *event = (const struct inotify_event *)p;
            take_event(event);
            p += sizeof(struct inotify_event) + event->len;
        }
    }
}

static void split_path(const std::string &path, std::string *folder, std::string *name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

bool watch_setFiles(const std::vector<std::string> &paths) {
    if (watchFd < 0) {
        watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watchFd < 0)
            return false;
    }
    drain();

    int failure = 0;
    std::vector<WatchedFolder> next;
    for (const std::string &path : paths) {
        std::string folderPath, name;
        split_path(path, &folderPath, &name);
        if (name.empty() || name == "." || name == "..")
            continue;
        int wd = inotify_add_watch(watchFd, folderPath.c_str(), WATCH_EVENTS);
        if (wd < 0) {
            /* a folder that is not there holds nothing to change; out of
             * watches or memory, inotify cannot serve */
            if (errno == ENOSPC || errno == ENOMEM)
                failure = errno;
            continue;
        }
        WatchedFolder *folder = NULL;
        for (WatchedFolder &known : next)
            if (known.wd == wd)
                folder = &known;
        if (!folder) {
            next.push_back(WatchedFolder{wd, {}});
            folder = &next.back();
        }
        if (name_in(folder, name.c_str()))
            continue;
        const WatchedName *old = name_in(folder_of(wd), name.c_str());
        folder->names.push_back(WatchedName{name, old && old->gone});
    }
    /* Folders left out keep their watch: their events match no name. */
    folders.swap(next);
    if (failure)
        errno = failure;
    return failure == 0;
}

bool watch_changed(void) {
    if (watchFd < 0)
        return false;
    drain();
    if (!saved && !(written && watch_ticks() - writtenAt >= WATCH_QUIET_MS))
        return false;
    saved = written = false;
    return true;
}
