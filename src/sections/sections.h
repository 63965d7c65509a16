/*
 * sections.h - the callbacks of every section type, for the registry.
 *
 * Each type defines preload_<name>, load_<name>, init_<name>, render_<name>
 * and end_<name> in its own file under sections/.
 */
#ifndef DEMO_SECTIONS_SECTIONS_H
#define DEMO_SECTIONS_SECTIONS_H

#define SECTION_DECLARE(name)                                                                      \
    void preload_##name(void);                                                                     \
    void load_##name(void);                                                                        \
    void init_##name(void);                                                                        \
    void render_##name(void);                                                                      \
    void end_##name(void);

SECTION_DECLARE(loading)
SECTION_DECLARE(quietglass)
SECTION_DECLARE(efxBlackWhite)
SECTION_DECLARE(efxFader)
SECTION_DECLARE(efxInverse)
SECTION_DECLARE(efxRadialBlur)
SECTION_DECLARE(efxRenderMesh)
SECTION_DECLARE(efxRepeat)
SECTION_DECLARE(gen3Dimage)
SECTION_DECLARE(gen3DRay)
SECTION_DECLARE(genBackground)
SECTION_DECLARE(genDraw3DS)
SECTION_DECLARE(gen3Dmatrix)
SECTION_DECLARE(genCamera)
SECTION_DECLARE(genImageMatrix)
SECTION_DECLARE(genParticleMatrix)
SECTION_DECLARE(genMacroBox)
SECTION_DECLARE(genParticletex)
SECTION_DECLARE(genPathway)
SECTION_DECLARE(genSound)

#undef SECTION_DECLARE

#endif
