/*
 * watch.cpp - inotify on the folders of the demo's files (see watch.h).
 */
#include "kernel/watch.h"

#include <SDL.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#define WATCH_QUIET_MS 300 /* a change counts once nothing changed for this long */

struct WatchedFolder {
    int wd;
    std::string folder;
    std::vector<std::string> names;
};

static int watchFd = -1;
static std::vector<WatchedFolder> folders;
static bool changed;
static Uint32 lastChange;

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

static void watch_path(const std::string &path) {
    std::string folder, name;
    split_path(path, &folder, &name);
    if (name.empty())
        return;
    for (WatchedFolder &watched : folders) {
        if (watched.folder != folder)
            continue;
        for (const std::string &known : watched.names)
            if (known == name)
                return;
        watched.names.push_back(name);
        return;
    }
    const uint32_t events =
        IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB;
    int wd = inotify_add_watch(watchFd, folder.c_str(), events);
    if (wd < 0)
        return; /* a folder that is gone: nothing there to change */
    folders.push_back(WatchedFolder{wd, folder, {name}});
}

bool watch_files(const char *listPath, const char *scriptPath) {
    if (watchFd < 0) {
        watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watchFd < 0)
            return false;
    }
    for (const WatchedFolder &watched : folders)
        inotify_rm_watch(watchFd, watched.wd);
    folders.clear();

    watch_path(scriptPath);
    FILE *list = listPath ? fopen(listPath, "r") : NULL;
    if (list) {
        char line[PATH_MAX + 2];
        while (fgets(line, sizeof line, list)) {
            line[strcspn(line, "\n")] = '\0';
            watch_path(line);
        }
        fclose(list);
    }
    return true;
}

static bool watched_name(int wd, const char *name) {
    for (const WatchedFolder &watched : folders) {
        if (watched.wd != wd)
            continue;
        for (const std::string &known : watched.names)
            if (known == name)
                return true;
    }
    return false;
}

bool watch_settled(void) {
    if (watchFd < 0)
        return false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t size = read(watchFd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (char *p = buffer; p < buffer + size;) {
            const struct inotify_event *event = (const struct inotify_event *)p;
            if (event->len > 0 && watched_name(event->wd, event->name)) {
                changed = true;
                lastChange = SDL_GetTicks();
            }
            p += sizeof(struct inotify_event) + event->len;
        }
    }
    if (!changed || SDL_GetTicks() - lastChange < WATCH_QUIET_MS)
        return false;
    changed = false;
    return true;
}
