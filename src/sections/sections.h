/*
 * sections.h - the callbacks of every section type, for the registry.
 *
 * Each type of the list in section_types.h defines preload_<name>,
 * load_<name>, init_<name>, render_<name> and end_<name> in its own file
 * under sections/.
 */
#ifndef DEMO_SECTIONS_SECTIONS_H
#define DEMO_SECTIONS_SECTIONS_H

#include "sections/section_types.h"

#define SECTION_DECLARE(name, ...)                                                                 \
    void preload_##name(void);                                                                     \
    void load_##name(void);                                                                        \
    void init_##name(void);                                                                        \
    void render_##name(void);                                                                      \
    void end_##name(void);

SECTION_TYPES(SECTION_DECLARE)

#undef SECTION_DECLARE

#endif
