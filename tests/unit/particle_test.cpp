/*
 * particle_test.cpp - the particle system without OpenGL: creation, the
 * setters and the update step (its order and the fade at the end of life).
 */
#include "scene/particle.h"

#include "support/fatal.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace particle_test {

namespace {

struct SystemOf {
    ParticleSystem *system;
    explicit SystemOf(int count, float size = 1) : system(particlesystem_init(count, size)) {}
    ~SystemOf() {
        particlesystem_end(system);
        free(system);
    }
    Particle &operator[](int i) {
        return system->pool[i];
    }
};

/* A live particle of alpha 1 with the given life. */
void live(SystemOf &s, int i, float life) {
    s[i].active = 1;
    particle_duration(s.system, i, life);
    particle_color(s.system, i, 1, 1, 1, 1);
}

} // namespace

TEST(ParticleSystem, StartsWithEveryByteZero) {
    SystemOf s(5, 2.5f);
    EXPECT_EQ(s.system->count, 5);
    EXPECT_EQ(s.system->size, 2.5f);
    EXPECT_EQ(s.system->textures, nullptr);
    EXPECT_EQ(s.system->textureCount, 0);
    static const Particle zero = {};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(memcmp(&s[i], &zero, sizeof zero), 0) << i;
}

TEST(ParticleSystem, NoParticlesIsAnEmptySystemAndANegativeCountIsFatal) {
    SystemOf empty(0);
    EXPECT_EQ(empty.system->count, 0);
    particle_update(1, empty.system);
    EXPECT_EQ(fatal_message([] { particlesystem_init(-3, 1); }),
              "Particles: cannot make a system of -3 particles");
}

TEST(ParticleSystem, SettersTouchOnlyTheirField) {
    SystemOf s(3);
    particle_position(s.system, 1, 1, 2, 3);
    particle_speed(s.system, 1, 4, 5, 6);
    particle_acceleration(s.system, 1, 7, 8, 9);
    particle_duration(s.system, 1, 10);
    particle_color(s.system, 1, 0.1f, 0.2f, 0.3f, 0.4f);
    const Particle &p = s[1];
    EXPECT_EQ(p.active, 0);
    EXPECT_EQ(p.textureSlot, 0);
    EXPECT_EQ(p.position.x, 1);
    EXPECT_EQ(p.position.z, 3);
    EXPECT_EQ(p.speed.y, 5);
    EXPECT_EQ(p.acceleration.z, 9);
    EXPECT_EQ(p.life, 10);
    EXPECT_EQ(p.color[0], 0.1f);
    EXPECT_EQ(p.color[3], 0.4f);
    static const Particle zero = {};
    EXPECT_EQ(memcmp(&s[0], &zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(&s[2], &zero, sizeof zero), 0);
}

TEST(ParticleUpdate, PositionMovesWithTheSpeedFromBeforeTheStep) {
    SystemOf s(1);
    live(s, 0, 10);
    particle_position(s.system, 0, 2, 3, 4);
    particle_speed(s.system, 0, 1, 0, 0);
    particle_acceleration(s.system, 0, 0, 1, 0);
    particle_update(1, s.system);
    EXPECT_EQ(s[0].position.x, 3);
    EXPECT_EQ(s[0].position.y, 3); /* not 3.5 */
    EXPECT_EQ(s[0].position.z, 4);
    EXPECT_EQ(s[0].speed.x, 1);
    EXPECT_EQ(s[0].speed.y, 1);
    EXPECT_EQ(s[0].speed.z, 0);
    EXPECT_EQ(s[0].life, 9);
    EXPECT_FLOAT_EQ(s[0].color[3], 1 - 1.0f / 9);
}

TEST(ParticleUpdate, InactiveParticlesAreLeftAlone) {
    SystemOf s(2);
    live(s, 1, 3);
    particle_speed(s.system, 0, 1, 1, 1);
    particle_duration(s.system, 0, 3);
    particle_color(s.system, 0, 1, 1, 1, 1);
    particle_update(0.5f, s.system);
    EXPECT_EQ(s[0].position.x, 0);
    EXPECT_EQ(s[0].life, 3);
    EXPECT_EQ(s[0].color[3], 1);
    EXPECT_EQ(s[1].life, 2.5f);
}

TEST(ParticleUpdate, FadeEdgesAtTheEndOfLife) {
    SystemOf s(1);
    live(s, 0, 0.5f);
    particle_update(0.5f, s.system);
    /* life 0 is not below 0: alive, and the fade divides by zero */
    EXPECT_EQ(s[0].active, 1);
    EXPECT_EQ(s[0].life, 0);
    EXPECT_TRUE(isinf(s[0].color[3]) && s[0].color[3] < 0);
    particle_update(0.01f, s.system);
    EXPECT_EQ(s[0].active, 0);

    /* the step that kills still fades, with the life after the step */
    live(s, 0, 0.25f);
    particle_update(0.5f, s.system);
    EXPECT_EQ(s[0].active, 0);
    EXPECT_FLOAT_EQ(s[0].color[3], 1 - 0.5f / -0.25f);
}

/* Our own rule: a zero step fades nothing, even at life 0, where the
 * division would give an alpha that is not a number. */
TEST(ParticleUpdate, ZeroStepAtLifeZeroKeepsTheAlpha) {
    SystemOf s(1);
    live(s, 0, 0);
    s[0].color[3] = 0.75f;
    particle_update(0, s.system);
    EXPECT_EQ(s[0].active, 1);
    EXPECT_EQ(s[0].color[3], 0.75f);
}

/* From alpha 1 and life L the fade quickens: alpha reaches 0 after about
 * 0.63 L and goes negative after that. */
TEST(ParticleUpdate, FadeReachesZeroAtAboutTwoThirdsOfTheLife) {
    SystemOf s(1);
    live(s, 0, 1);
    float dt = 0.001f, t = 0;
    while (s[0].color[3] > 0 && s[0].active) {
        particle_update(dt, s.system);
        t += dt;
    }
    EXPECT_NEAR(t, 0.63f, 0.01f);
}

}  // namespace particle_test
