/*
 * pathway.h - the private records of `genPathway` and `genMacroBox`, kept in
 * their sections' `privateData` by load.
 */
#ifndef DEMO_SECTIONS_PATHWAY_H
#define DEMO_SECTIONS_PATHWAY_H

struct Camera;
struct ParticleSystem;
struct Skybox;

/* Released particles beyond this stop the section at load: the walk of
 * every frame evaluates the emitter's spline once per released particle. */
#define PATHWAY_MAX_PARTICLES 1000000
#define MACROBOX_MAX_BOXES 1000

struct PathwayState {
    float emitter[3]; /* emitter position last evaluated */
    int texture;
    float lastTime; /* localTime at the previous render */
    ParticleSystem *system;
};

struct MacroBoxState {
    Skybox *box;
    int boxes;
    float alphaStart;
    float alphaEnd;
    Camera *fallback; /* drawn around when no camera section runs below */
};

/* Steps the running pathway from its start to `localTime` as frames of the
 * recording clock would, without drawing. */
void catchUp_genPathway(float localTime);

#endif
