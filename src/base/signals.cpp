/*
 * signals.cpp - the player's own signal handlers (see signals.h).
 *
 * SDL's parachute would call SDL_Quit from the handler, which can deadlock
 * inside the GL driver; SDL is initialised with SDL_INIT_NOPARACHUTE and
 * these handlers take its place. The handler runs on whatever thread the
 * signal lands on and uses only async-signal-safe calls: kill, waitpid,
 * nanosleep, unlink, rmdir, write, _exit. The owners' data it reads are fixed
 * buffers behind a flag that is cleared while a buffer changes.
 */
#include "base/signals.h"

#include "base/error.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#define SIGNALS_MESSAGE_MAX 80
#define SIGNALS_ALT_STACK (64 * 1024)
/* How long the handler lets the killed encoder take to go. */
#define SIGNALS_CHILD_WAIT_MS 2000

static const int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
static const int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

static char scratchPaths[SIGNALS_SCRATCH_SLOTS][PATH_MAX];
static volatile sig_atomic_t scratchSet[SIGNALS_SCRATCH_SLOTS];
static volatile sig_atomic_t childPid;
static char messages[NSIG][SIGNALS_MESSAGE_MAX];
/* A stack overflow on the main thread still finds room to run the handler. */
static char altStack[SIGNALS_ALT_STACK];

static sigset_t heldBack; /* the mask before signals_hold */

void signals_hold(void) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &heldBack);
}

void signals_release(void) {
    pthread_sigmask(SIG_SETMASK, &heldBack, NULL);
}

void signals_setScratch(int slot, const char *path) {
    if (slot < 0 || slot >= SIGNALS_SCRATCH_SLOTS)
        return;
    scratchSet[slot] = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!path || strlen(path) >= PATH_MAX)
        return;
    memcpy(scratchPaths[slot], path, strlen(path) + 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    scratchSet[slot] = 1;
}

void signals_setChild(pid_t pid) {
    childPid = pid > 0 ? pid : 0;
}

const char *signals_message(int sig) {
    return sig > 0 && sig < NSIG ? messages[sig] : "";
}

/* The killed child is waited for, briefly: once it is gone it can no longer
 * write the file about to be removed, and no process of ours is left. */
static void end_child(void) {
    pid_t child = childPid;
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    struct timespec step = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < SIGNALS_CHILD_WAIT_MS; waited += 10) {
        pid_t done = waitpid(child, NULL, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return;
        nanosleep(&step, NULL);
    }
}

static void signals_handle(int sig) {
    end_child();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    /* In slot order: a folder's file goes before the folder. */
    for (int slot = 0; slot < SIGNALS_SCRATCH_SLOTS; slot++)
        if (scratchSet[slot] && unlink(scratchPaths[slot]) != 0 && errno == EISDIR)
            rmdir(scratchPaths[slot]);
    if (dkernel_progressLineOpen() && write(STDERR_FILENO, "\n", 1) < 0) {
    }
    const char *message = signals_message(sig);
    if (write(STDERR_FILENO, message, strlen(message)) < 0) {
    }
    _exit(255);
}

static void install(int sig, bool keepOwn) {
    struct sigaction action;
    if (keepOwn && sigaction(sig, NULL, &action) == 0 &&
        (action.sa_flags & SA_SIGINFO ? action.sa_sigaction != NULL : action.sa_handler != SIG_DFL))
        return;
    snprintf(messages[sig], sizeof messages[sig], "Stopped by signal %d (%s)\n", sig,
             strsignal(sig));
    memset(&action, 0, sizeof action);
    action.sa_handler = signals_handle;
    sigfillset(&action.sa_mask); /* a second signal waits for the first's _exit */
    action.sa_flags = SA_ONSTACK;
    sigaction(sig, &action, NULL);
}

void signals_install(void) {
    stack_t stack;
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    stack.ss_flags = 0;
    sigaltstack(&stack, NULL);
    for (int sig : endingSignals)
        install(sig, false);
    for (int sig : faultSignals)
        install(sig, true);
    signal(SIGXFSZ, SIG_IGN);
}
