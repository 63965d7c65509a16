/*
 * Counts heap allocations made by the demo's own code while 100 sections
 * play. The program's own malloc family and operator new wrap the C
 * library's, so every allocation in the process passes through the counter.
 * It walks the stack of each one: reached from this program's code (the
 * kernel, sections and resources are linked in statically), directly or
 * through the C and C++ runtime, it counts; reached from the GL stack, X or
 * SDL, which allocate as they please inside their own calls, it does not.
 */
#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "kernel/registry.h"
#include "output/capture.h"
#include "player/mainloop.h"
#include "sections/section_types.h"
#include "support/gl_fixture.h"
#include "support/smallest_sections.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

extern "C" char __executable_start, etext;

static thread_local bool counting;
static thread_local bool walking;
static thread_local long allocations;

static bool in_program(void *address) {
    return address >= (void *)&__executable_start && address < (void *)&etext;
}

static bool in_runtime(void *address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    const char *name = info.dli_fname;
    return strstr(name, "libstdc++") || strstr(name, "libc.so") || strstr(name, "libm.so") ||
           strstr(name, "libgcc_s");
}

static void count() {
    if (!counting || walking)
        return;
    walking = true;
    void *frames[64];
    int depth = backtrace(frames, 64);
    /* frames[0] is this function, frames[1] the allocator wrapper */
    for (int i = 2; i < depth; i++) {
        if (in_program(frames[i])) {
            allocations++;
            break;
        }
        if (!in_runtime(frames[i]))
            break;
    }
    walking = false;
}

extern "C" void *malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count_, size_t size) {
    count();
    return __libc_calloc(count_, size);
}
extern "C" void *realloc(void *pointer, size_t size) {
    count();
    return __libc_realloc(pointer, size);
}
extern "C" void *memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void **out, size_t alignment, size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;
}
extern "C" void *aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
extern "C" void free(void *pointer) {
    __libc_free(pointer);
}

static void *new_block(size_t size) {
    void *block = __libc_malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}
void *operator new(size_t size) {
    count();
    return new_block(size);
}
void *operator new[](size_t size) {
    count();
    return new_block(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    count();
    return __libc_malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    count();
    return __libc_malloc(size ? size : 1);
}
void operator delete(void *pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void *pointer, size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void *pointer, size_t) noexcept {
    __libc_free(pointer);
}

/* Counts the allocations of `frames` frame steps of the main loop. */
long allocations_over(int frames, void (*step)(void)) {
    allocations = 0;
    counting = true;
    for (int i = 0; i < frames; i++)
        step();
    counting = false;
    return allocations;
}

static void allocate_once(void) {
    free(malloc(16));
    delete new int(1);
}

class AllocationTest : public GlTest {};

TEST_F(AllocationTest, FramesOfAHundredSectionsAllocateNothingInTheKernel) {
    /* 100 sections of every type but loading and sound, each with its
     * smallest inputs, starting and ending all through the run, on many
     * layers; recording keeps the clock in fixed steps. */
    std::string script = "record 1\nrecord_fps 100\nsound 0\n" + smallest_loading(0.5f);
    for (int i = 1; i < 100; i++) {
        int type = 1 + i % (SECTION_TYPE_COUNT - 2);
        script += smallest_block(smallest_sections()[type], (i % 10) * 0.1f, 1.0f + (i % 7) * 0.15f,
                                 i % 9 - 4);
    }
    char path[] = "/tmp/alloc-script-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, script.data(), script.size()), (ssize_t)script.size());
    close(fd);

    int savedWidth = glDriver.width, savedHeight = glDriver.height;
    demoSystem.scriptPath = path;
    dkernel_loadScript();
    unlink(path);
    /* keep the fixture's window: the script reader reset the driver record */
    glDriver.fullscreen = 0;
    glDriver.width = savedWidth;
    glDriver.height = savedHeight;
    glDriver.rttWidth = GLTEST_RTT_WIDTH;
    glDriver.rttHeight = GLTEST_RTT_HEIGHT;
    gldrv_initRTT();
    init_control_vars();
    init_sectionQueues();
    init_timer();

    void *warm[4];
    backtrace(warm, 4); /* loads the unwinder before anything is counted */
    ASSERT_EQ(allocations_over(3, allocate_once), 6) << "the counter sees our own allocations";
    ASSERT_EQ(allocations_over(3, [] { std::string("a string too long for inline storage"); }), 3)
        << "and those made for us by the C++ runtime";

    long demo = allocations_over(120, [] {
        dkernel_doExec();
        if (demoSystem.exitDemo) {
            /* a looping restart is part of the run too */
            init_control_vars();
            loop_sectionQueues();
            init_timer();
        }
    });
    EXPECT_EQ(demo, 0);
    EXPECT_GT(demoSystem.frameCount, 0u);
}

/* Recording writes a file per frame: after the first, none may allocate. */
TEST_F(AllocationTest, RecordedFramesAllocateNothingAfterTheFirst) {
    char dir[] = "/tmp/alloc-video-XXXXXX";
    char home[4096];
    ASSERT_TRUE(mkdtemp(dir) && getcwd(home, sizeof home));
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(mkdir("video", 0755), 0);
    glDriver.rttWidth = GLTEST_RTT_WIDTH;
    glDriver.rttHeight = GLTEST_RTT_HEIGHT;

    for (int compress = 0; compress < 2; compress++) {
        demoSystem.compress_tga = compress;
        demoSystem.frameCount = 0;
        gldrv_capture(); /* the first frame gets the pixel buffer */
        long frames = allocations_over(30, [] {
            demoSystem.frameCount++;
            gldrv_capture();
        });
        EXPECT_EQ(frames, 0) << (compress ? "compressed" : "uncompressed");
        struct stat info;
        EXPECT_EQ(stat("video/00000030.tga", &info), 0) << "the frames were written";
    }
    gldrv_screenshot(); /* a larger picture grows the buffer once */
    EXPECT_EQ(allocations_over(10, [] { gldrv_capture(); }), 0);

    EXPECT_EQ(chdir(home), 0);
    EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
}
