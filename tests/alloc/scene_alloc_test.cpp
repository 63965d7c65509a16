/*
 * scene_alloc_test.cpp - the per-frame calls of the scene's drawing tools
 * (particle update and render, skybox, rectangles) allocate nothing, counted
 * by the allocation counter of alloc_test.cpp.
 */
#include "gl/gldrv.h"
#include "gl/tga.h"
#include "resources/texture.h"
#include "scene/particle.h"
#include "scene/quads.h"
#include "support/gl_fixture.h"

#include <GL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

// Defined in alloc_test.cpp: it zeroes the counter, counts only allocations reached from the
// program's own code while `step` runs `frames` times, then stops counting.
long allocations_over(int frames, void (*step)(void));

namespace {

ParticleSystem *cloud;
Skybox *sky;
Camera eye;
Rect3d rect3d;
Rect2d rect2d;

// One frame of every drawing tool, with a particle step of 0.02 s; the 2D rectangle is drawn
// between the switch to an orthographic view and back.
void frame(void) {
    particle_update(0.02f, cloud);
    particle_render(cloud);
    skybox_render(sky, &eye);
    rect3d_render(&rect3d);
    viewOrtho();
    rect2d_render(&rect2d);
    viewPerspective();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

class SceneAllocationTest : public GlTest {};

TEST_F(SceneAllocationTest, DrawingToolsAllocateNothingPerFrame) {
    char dir[] = "/tmp/alloc-sky-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string file = std::string(dir) + "/sky.tga";
    std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    ASSERT_EQ(tga_save(file.c_str(), pixels.data(), 4, 4, 0), 1);
    sky = skybox_make(file.c_str(), 0, 0);
    ASSERT_NE(sky, nullptr);
    skybox_upload(sky);
    unlink(file.c_str());
    rmdir(dir);

    // The skybox's first face texture serves the particles and both rectangles, so no other image
    // is needed.
    int texture = sky->face[0].texture;
    cloud = particlesystem_init(200, 0.1f);
    // Allocated before any counting starts, so it never shows in the count.
    cloud->textures = (int32_t *)malloc(2 * sizeof(int32_t));
    cloud->textures[0] = cloud->textures[1] = texture;
    cloud->textureCount = 2;
    for (int i = 0; i < cloud->count; i++) {
        cloud->pool[i].active = 1;
        cloud->pool[i].textureSlot = i % 2;
        particle_speed(cloud, i, 0.01f * (float)i, 1, 0);
        particle_acceleration(cloud, i, 0, -1, 0);
        // Lifetimes grow by 0.01 s per particle from 1 s, so particle 0 dies first.
        particle_duration(cloud, i, 1 + 0.01f * (float)i);
        particle_color(cloud, i, 1, 1, 1, 1);
    }
    rect3d_init(&rect3d, texture, 2, 1);
    rect2d_init(&rect2d, texture, 100, 50);
    frame(); /* the first frame may warm up the GL stack */

    EXPECT_EQ(allocations_over(100, frame), 0);
    // The warm-up and 100 counted frames add 101 × 0.02 s = 2.02 s, past particle 0's 1 s
    // lifetime.
    EXPECT_EQ(cloud->pool[0].active, 0) << "the particles lived and died";

    particlesystem_end(cloud);
    free(cloud);
    skybox_free(sky);
}
